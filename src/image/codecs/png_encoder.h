// PNG encoder: an 8- or 16-bit picture to a PNG file that stores its layout unchanged.
#pragma once

#include <expected>

#include "image/codecs/byte_sink.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Encodes `picture` into `sink` as a non-interlaced PNG whose colour type and bit depth follow
// the layout (gray, gray with alpha, RGB or RGBA; 8 or 16 bits), with no chunks beyond IHDR,
// IDAT and IEND. Deflate runs at zlib level 1, the fastest that still compresses, with the
// filter chosen per row. Fails before writing anything for a side of 0 or a float layout; fails
// with the sink's error when a write fails, or with the library's message.
std::expected<void, ImageError> encode_png(const Picture& picture, ByteSink& sink);

}  // namespace vantel::image::codecs
