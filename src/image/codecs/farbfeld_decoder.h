// Decoder for farbfeld: the magic "farbfeld", big-endian 32-bit width and height, then 16-bit
// big-endian RGBA samples row by row.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/picture_receiver.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a farbfeld file as an rgba16 picture. The raster is reserved from `budget` once the
// header is read, before any row, and nothing else is held. Fails with an ImageError on a wrong
// magic, a side of 0, a raster over the budget, or data that ends early; bytes after the raster
// are ignored. Rows go to `receiver` as they are read, from the top.
std::expected<void, ImageError> decode_farbfeld(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver);

// The same into a whole picture.
std::expected<Picture, ImageError> decode_farbfeld(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
