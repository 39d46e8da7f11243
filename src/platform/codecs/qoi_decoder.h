// QOI adapter over the reference qoi.h.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes a QOI file from `source`: rgb8 or rgba8 by the header's channel count. Reserves the
// raster in `budget` first; the file's bytes and qoi.h's own pixel buffer count against what
// remains. A bad header or a missing end marker (a truncated file) gives a CodecError.
std::expected<Picture, CodecError> decode_qoi(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
