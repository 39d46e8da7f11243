// WebP adapter over libwebp.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a still WebP (lossy or lossless) from `source`: rgba8 when the file's alpha flag is set,
// else rgb8. Reserves the raster in `budget` first, then an estimate of libwebp's own working
// memory, which has no bound to set (a lossless picture costs it more than a second raster); the
// file's bytes count against the budget too. Animated files, damaged or truncated data give an
// ImageError.
std::expected<Picture, ImageError> decode_webp(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
