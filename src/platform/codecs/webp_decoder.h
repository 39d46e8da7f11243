// WebP adapter over libwebp.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes a still WebP (lossy or lossless) from `source`: rgba8 when the file's alpha flag is set,
// else rgb8. Reserves the raster in `budget` first; the file's bytes count against what remains
// (libwebp's own working memory has no bound to set). Animated files, damaged or truncated data
// give a CodecError.
std::expected<Picture, CodecError> decode_webp(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
