// TGA adapter over stb_image.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a TGA file from `source`. Layout by stb_image's channel count: gray8, gray_alpha8, rgb8 or rgba8.
// Reserves the raster in `budget` before decoding; the file's bytes and stb_image's own
// allocations count against what remains. Damaged, truncated or over-limit input gives an ImageError.
std::expected<Picture, ImageError> decode_tga(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
