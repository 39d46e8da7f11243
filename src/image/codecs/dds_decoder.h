// Decoder for DirectDraw Surface (DDS) files: the first (largest) surface of DXT1, DXT3 and DXT5
// block-compressed textures, and of uncompressed 24- and 32-bit RGB(A) ones with byte-aligned masks.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the first surface of a DDS file: DXT1, DXT3 and DXT5 give rgba8; uncompressed pixels
// give rgba8 when the header names an alpha mask and rgb8 when it does not. Further mip levels,
// faces and slices are ignored.
//
// The raster is reserved from `budget` before it is allocated and is the only memory held beyond
// a small fixed read buffer. Fails with an ImageError on a malformed header, a side of 0, a DX10
// header extension or any other pixel format, a raster over the budget, or block or pixel data
// that ends early.
std::expected<Picture, ImageError> decode_dds(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
