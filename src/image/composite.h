// The image compositor: reading and writing picture pixels as 8-bit RGBA, straight-alpha
// source-over blending, and drawing an 8-bit RGBA image over a picture at an offset, clipped.
//
// The arithmetic is fixed (32-bit float with truncation, integer luma for gray pictures) because
// callers compare output files byte for byte. All functions work on pictures the caller owns; none
// keeps state.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace vantel::image {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
// Rows of an rgba8 picture are read as arrays of Rgba8.
static_assert(sizeof(Rgba8) == 4 && alignof(Rgba8) == 1);

// A new 8-bit RGBA picture of the same size: gray fills all three colour channels, a missing alpha
// becomes 255, 16-bit and float samples go through the sample reduction to 8 bits.
Picture convert_to_rgba8(const Picture& picture);

// The pixel at (x, y), converted like convert_to_rgba8. x and y must lie inside the picture.
Rgba8 get_pixel_rgba8(const Picture& picture, std::uint32_t x, std::uint32_t y);

// Stores `pixel` at (x, y) in the picture's own layout: gray layouts take the integer luma
// (2126 R + 7152 G + 722 B) div 10000, layouts without alpha drop it, 16-bit samples are the 8-bit
// value times 257, float samples the 8-bit value divided by 255.
void put_pixel_rgba8(Picture& picture, std::uint32_t x, std::uint32_t y, Rgba8 pixel);

// Source-over of `top` onto `bottom`, both straight alpha: a transparent top leaves bottom, an
// opaque top replaces it, anything else is blended in 32-bit float and truncated.
Rgba8 blend_pixel(Rgba8 bottom, Rgba8 top);

// Draws the 8-bit RGBA `overlay` onto `picture` with its top-left corner at (x, y), clipped to the
// picture. Every covered pixel is read as 8-bit RGBA, blended and written back, also where the
// overlay is transparent. Nothing is drawn when x or y lies beyond the picture.
void overlay_image(Picture& picture, const Picture& overlay, std::int64_t x, std::int64_t y);

}  // namespace vantel::image
