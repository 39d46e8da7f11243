// Row conversions that the encoders apply to a picture whose layout their format cannot store.
//
// Everything works one row at a time into a caller's small row buffer, so no encoder needs a
// whole converted copy of the picture; a row that needs no conversion is handed out in place.
// Samples become 8-bit by the sample reduction of image/picture.h. Pure functions, safe on any
// thread.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace vantel::image::codecs {

// The layout with the same channels as `layout` and 8-bit samples (rgb32f -> rgb8, gray16 -> gray8).
PixelLayout eight_bit_layout(PixelLayout layout);

// Row `y` of `picture` in eight_bit_layout(picture.layout). Returns the picture's own row when it
// is already 8-bit; otherwise reduces the samples into `scratch`, which must hold
// width * channel_count bytes, and returns `scratch`.
const std::uint8_t* row_as_8bit(const Picture& picture, std::uint32_t y, std::uint8_t* scratch);

// Copies the first channel of each of `width` pixels of `channels` 8-bit samples into `out`
// (gray with alpha -> gray). The colour is kept exactly as stored; alpha is not blended.
void take_first_channel(const std::uint8_t* row, int channels, std::uint32_t width, std::uint8_t* out);

// Converts `width` pixels of 8-bit R, G, B (followed by an ignored alpha when `channels` is 4) to
// interleaved Y, Cb, Cr by the JFIF equations in 16-bit fixed point:
//   Y  = (19595 R + 38469 G + 7471 B + 32767) >> 16
//   Cb = (-11059 R - 21709 G + 32768 B + 8421375) >> 16
//   Cr = (32768 R - 27439 G - 5329 B + 8421375) >> 16
// Every sum lies in 0..16777215, so every result lies in 0..255.
void rgb_row_to_ycbcr(const std::uint8_t* row, int channels, std::uint32_t width, std::uint8_t* out);

}  // namespace vantel::image::codecs
