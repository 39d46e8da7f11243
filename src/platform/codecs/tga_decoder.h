// TGA adapter over stb_image.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes a TGA file from `source`. Layout by stb_image's channel count: gray8, gray_alpha8, rgb8 or rgba8.
// Reserves the raster in `budget` before decoding; the file's bytes and stb_image's own
// allocations count against what remains. Damaged, truncated or over-limit input gives a CodecError.
std::expected<Picture, CodecError> decode_tga(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
