// Radiance HDR adapter over stb_image.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes a Radiance HDR file from `source`. Always rgb32f, the linear values as the file stores them.
// Reserves the raster in `budget` before decoding; the file's bytes and stb_image's own
// allocations count against what remains. Damaged, truncated or over-limit input gives a CodecError.
std::expected<Picture, CodecError> decode_hdr(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
