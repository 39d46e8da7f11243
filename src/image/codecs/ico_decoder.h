// Decoder for Windows icon (ICO) files: the directory, and the one image it names that is largest.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the largest image of an ICO file (type 1; cursor files, type 2, are read alike) into
// an rgba8 picture. The largest is the entry with the greatest width x height in the directory
// (0 there meaning 256); among equals the one with more bits per pixel, then the first. A PNG
// entry is decoded as PNG and widened to rgba8 when it has another layout (16-bit samples by the
// sample reduction); any other entry is an icon bitmap with its AND mask.
//
// The whole file is held in memory and charged to `budget`, as are the raster and, for a PNG
// entry in another layout, its converted copy. Fails with an ImageError on a malformed directory,
// an entry that reaches past the end of the file, or an entry that does not decode.
std::expected<Picture, ImageError> decode_ico(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
