// Decoder for farbfeld: the magic "farbfeld", big-endian 32-bit width and height, then 16-bit
// big-endian RGBA samples row by row.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes a farbfeld file into an rgba16 picture. The raster is reserved from `budget` before it
// is allocated and is the only memory held. Fails with a CodecError on a wrong magic, a side of 0,
// a raster over the budget, or data that ends early; bytes after the raster are ignored.
std::expected<Picture, CodecError> decode_farbfeld(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
