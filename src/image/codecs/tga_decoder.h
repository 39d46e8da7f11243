// Decoder for Truevision TGA files.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a TGA file: colour-mapped (8- or 16-bit indices), true-colour or gray, raw or
// run-length encoded, with the first stored pixel at any of the four corners that the origin bits
// name.
//
// Layout: gray8 for 8-bit gray, 8-bit true colour and colour maps of 8-bit entries; gray_alpha8
// for 16-bit gray; rgb8 for 15-, 16- and 24-bit colour (5-bit channels scaled by 255 / 31,
// rounded down, the 16th bit ignored); rgba8 for 32-bit colour. A colour-mapped file takes the
// layout of its map's entries; indices outside the map give its first entry.
//
// The raster, and the colour map in its decoded form, are reserved from `budget` before they are
// allocated; pixels are decoded straight into the raster. Fails with an ImageError on a malformed
// or unsupported header, a raster over the budget, or data that ends before the last pixel.
std::expected<Picture, ImageError> decode_tga(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
