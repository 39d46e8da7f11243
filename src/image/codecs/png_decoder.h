// PNG adapter over libpng. Also reads APNG files, yielding their default image (the IDAT one).
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/picture_receiver.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a PNG from `source`. Layouts: gray8/gray16, gray_alpha8/16, rgb8/16, rgba8/16 as the file
// stores them (16-bit samples in native byte order); palette images become rgb8, or rgba8 when a
// tRNS chunk is present; a tRNS chunk on gray or RGB adds an alpha channel; gray below 8 bits
// becomes gray8. The raster that the header claims is reserved in `budget` before libpng sets up
// anything sized by it, and all of libpng's own memory is drawn from what remains. Any damaged,
// truncated or over-limit input gives an ImageError. Rows go to `receiver` as libpng decodes
// them, from the top; an interlaced file, whose passes revisit every row, is decoded whole and
// handed over with take_whole.
std::expected<void, ImageError> decode_png(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver);

// The same into a whole picture.
std::expected<Picture, ImageError> decode_png(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
