// WebP adapter over libwebp.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a still WebP (lossy or lossless) from `source`: rgba8 when the file's alpha flag is set,
// else rgb8. Reserves the raster in `budget` first; the file's bytes count against what remains
// (libwebp's own working memory has no bound to set). Animated files, damaged or truncated data
// give an ImageError.
std::expected<Picture, ImageError> decode_webp(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
