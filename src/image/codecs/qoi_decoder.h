// Decoder for QOI ("Quite OK Image") files.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/picture_receiver.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a QOI file: rgb8 or rgba8 by the header's channel count (the colour-space byte, 0 or 1,
// does not change the samples). The raster is reserved from `budget` once the header is read,
// before any row; pixels are decoded straight into the rows and beyond them only a fixed read
// buffer is held. Fails with an ImageError on a bad header, a raster over the budget, data that
// ends before the last pixel, or a missing end marker after it. Rows go to `receiver` as they are
// decoded, from the top.
std::expected<void, ImageError> decode_qoi(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver);

// The same into a whole picture.
std::expected<Picture, ImageError> decode_qoi(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
