// GIF adapter over giflib.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes the first frame of a GIF from `source`, always as rgba8 of the logical screen's size:
// the frame's pixels in place, its transparent colour and everything outside the frame fully
// transparent black. Reserves the raster in `budget` first. A file without any frame, a frame
// without a colour table, and damaged or truncated data give a CodecError.
std::expected<Picture, CodecError> decode_gif(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
