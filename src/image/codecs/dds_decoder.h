// Decoder for DirectDraw Surface (DDS) files: the first (largest) surface of DXT1, DXT3 and DXT5
// block-compressed textures, and of uncompressed 24- and 32-bit RGB(A) ones with byte-aligned masks,
// described by the legacy pixel format or by the DX10 header extension.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the first surface of a DDS file: DXT1, DXT3 and DXT5 give rgba8; uncompressed pixels
// give rgba8 when the header names an alpha mask and rgb8 when it does not. With the DX10 header
// extension, BC1, BC2 and BC3 (DXGI 71/72, 74/75, 77/78) give rgba8 like DXT1, DXT3 and DXT5, and
// R8G8B8A8 and B8G8R8A8 (DXGI 28/29, 87/91) give rgba8. Further mip levels, faces, slices and array
// elements are ignored.
//
// The raster is reserved from `budget` before it is allocated and is the only memory held beyond
// a small fixed read buffer. Fails with an ImageError on a malformed header, a side of 0, any other
// pixel format or DXGI format, a raster over the budget, or block or pixel data
// that ends early.
std::expected<Picture, ImageError> decode_dds(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
