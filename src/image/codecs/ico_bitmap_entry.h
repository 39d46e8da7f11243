// Decoding one BMP image of an ICO file: a DIB without file header whose height counts twice,
// the colour (XOR) rows being followed by a 1-bit AND mask of the same size.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes an icon bitmap of 1, 4 or 8 bits per pixel with a palette, or of 24 or 32 bits, stored
// uncompressed and bottom-up, into an rgba8 picture. The AND mask makes a pixel transparent
// where its bit is set; a 32-bit image carries its own alpha and uses the mask only when every
// alpha byte is 0 (an image written before alpha existed). Palette indices past the palette give
// black. The raster is reserved from `budget` before it is allocated. Fails with an ImageError on
// a malformed or unsupported header, or when the entry is too short for its rows or, except at
// 32 bits, for its mask.
std::expected<Picture, ImageError> decode_ico_bitmap(std::span<const std::uint8_t> entry, DecodeBudget& budget);

}  // namespace vantel::image::codecs
