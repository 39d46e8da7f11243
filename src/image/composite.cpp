/*
 * Converts between any picture layout and 8-bit RGBA one run of pixels at a time, and blends with
 * it. read_row_rgba8 and write_row_rgba8 are the only converters; the whole-picture and
 * single-pixel functions call them with a full row or a count of one. overlay_image clips the
 * overlay to the picture and then works row by row: it reads the covered span of the picture,
 * blends the overlay's pixels over it with blend_pixel, and writes the span back in place. Overlay
 * rows are read directly as Rgba8, so the overlay is taken to be rgba8.
 */
#include "image/composite.h"

#include <algorithm>
#include <vector>

namespace vantel::image {

namespace {

// Reads `count` pixels of row y from column x on as 8-bit RGBA. The layout is decided once per
// row, so the per-pixel loops stay free of dispatch.
void read_row_rgba8(const Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t count, Rgba8* out) {
  // first counts samples, not bytes, so each typed pointer lands on pixel x in its own sample
  // width; for example x = 3 in rgb16 gives first = 9, which is 18 bytes in. Only the pointer
  // matching the layout is read.
  const std::size_t first = std::size_t{x} * channel_count(picture.layout);
  const std::uint8_t* row = picture.row(y);
  const auto* u8 = row + first;
  const auto* u16 = reinterpret_cast<const std::uint16_t*>(row) + first;
  const auto* f32 = reinterpret_cast<const float*>(row) + first;
  for (std::uint32_t i = 0; i < count; ++i) {
    Rgba8& p = out[i];
    switch (picture.layout) {
      case PixelLayout::gray8: p = {u8[i], u8[i], u8[i], 255}; break;
      case PixelLayout::gray_alpha8: p = {u8[2 * i], u8[2 * i], u8[2 * i], u8[2 * i + 1]}; break;
      case PixelLayout::rgb8: p = {u8[3 * i], u8[3 * i + 1], u8[3 * i + 2], 255}; break;
      case PixelLayout::rgba8: p = {u8[4 * i], u8[4 * i + 1], u8[4 * i + 2], u8[4 * i + 3]}; break;
      case PixelLayout::gray16: {
        const std::uint8_t g = reduce_u16_to_u8(u16[i]);
        p = {g, g, g, 255};
        break;
      }
      case PixelLayout::gray_alpha16: {
        const std::uint8_t g = reduce_u16_to_u8(u16[2 * i]);
        p = {g, g, g, reduce_u16_to_u8(u16[2 * i + 1])};
        break;
      }
      case PixelLayout::rgb16:
        p = {reduce_u16_to_u8(u16[3 * i]), reduce_u16_to_u8(u16[3 * i + 1]), reduce_u16_to_u8(u16[3 * i + 2]), 255};
        break;
      case PixelLayout::rgba16:
        p = {reduce_u16_to_u8(u16[4 * i]), reduce_u16_to_u8(u16[4 * i + 1]), reduce_u16_to_u8(u16[4 * i + 2]),
             reduce_u16_to_u8(u16[4 * i + 3])};
        break;
      case PixelLayout::rgb32f:
        p = {reduce_f32_to_u8(f32[3 * i]), reduce_f32_to_u8(f32[3 * i + 1]), reduce_f32_to_u8(f32[3 * i + 2]), 255};
        break;
      case PixelLayout::rgba32f:
        p = {reduce_f32_to_u8(f32[4 * i]), reduce_f32_to_u8(f32[4 * i + 1]), reduce_f32_to_u8(f32[4 * i + 2]),
             reduce_f32_to_u8(f32[4 * i + 3])};
        break;
    }
  }
}

// The weights sum to 10000, so white stays 255 and pure red (255, 0, 0) gives 542130 / 10000 = 54.
// The largest sum, 2550000, fits in unsigned.
std::uint8_t luma(Rgba8 p) {
  return static_cast<std::uint8_t>((2126u * p.r + 7152u * p.g + 722u * p.b) / 10000u);
}

// Writes `count` 8-bit RGBA pixels into row y from column x on, in the picture's layout.
void write_row_rgba8(Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t count, const Rgba8* in) {
  const std::size_t first = std::size_t{x} * channel_count(picture.layout);
  std::uint8_t* row = picture.row(y);
  auto* u8 = row + first;
  auto* u16 = reinterpret_cast<std::uint16_t*>(row) + first;
  auto* f32 = reinterpret_cast<float*>(row) + first;
  // wide stretches 0..255 over 0..65535 (255 * 257 = 65535, and 200 gives 51400); unit maps 255 to
  // exactly 1.0f.
  constexpr auto wide = [](std::uint8_t v) { return static_cast<std::uint16_t>(v * 257u); };
  constexpr auto unit = [](std::uint8_t v) { return static_cast<float>(v) / 255.0f; };
  for (std::uint32_t i = 0; i < count; ++i) {
    const Rgba8 p = in[i];
    switch (picture.layout) {
      // Gray layouts keep only the luma, so colour written to them cannot be read back, and
      // layouts without alpha drop p.a.
      case PixelLayout::gray8: u8[i] = luma(p); break;
      case PixelLayout::gray_alpha8: u8[2 * i] = luma(p); u8[2 * i + 1] = p.a; break;
      case PixelLayout::rgb8: u8[3 * i] = p.r; u8[3 * i + 1] = p.g; u8[3 * i + 2] = p.b; break;
      case PixelLayout::rgba8:
        u8[4 * i] = p.r; u8[4 * i + 1] = p.g; u8[4 * i + 2] = p.b; u8[4 * i + 3] = p.a;
        break;
      case PixelLayout::gray16: u16[i] = wide(luma(p)); break;
      case PixelLayout::gray_alpha16: u16[2 * i] = wide(luma(p)); u16[2 * i + 1] = wide(p.a); break;
      case PixelLayout::rgb16:
        u16[3 * i] = wide(p.r); u16[3 * i + 1] = wide(p.g); u16[3 * i + 2] = wide(p.b);
        break;
      case PixelLayout::rgba16:
        u16[4 * i] = wide(p.r); u16[4 * i + 1] = wide(p.g); u16[4 * i + 2] = wide(p.b); u16[4 * i + 3] = wide(p.a);
        break;
      case PixelLayout::rgb32f:
        f32[3 * i] = unit(p.r); f32[3 * i + 1] = unit(p.g); f32[3 * i + 2] = unit(p.b);
        break;
      case PixelLayout::rgba32f:
        f32[4 * i] = unit(p.r); f32[4 * i + 1] = unit(p.g); f32[4 * i + 2] = unit(p.b); f32[4 * i + 3] = unit(p.a);
        break;
    }
  }
}

}  // namespace

Picture convert_to_rgba8(const Picture& picture) {
  // The rows of out are filled in place, viewed as Rgba8 arrays, since an rgba8 pixel is the same
  // four bytes.
  Picture out = Picture::allocate(picture.width, picture.height, PixelLayout::rgba8);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    read_row_rgba8(picture, 0, y, picture.width, reinterpret_cast<Rgba8*>(out.row(y)));
  }
  return out;
}

Rgba8 get_pixel_rgba8(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  Rgba8 pixel;
  // A one-pixel run of the row reader, so it converts exactly as convert_to_rgba8 does.
  read_row_rgba8(picture, x, y, 1, &pixel);
  return pixel;
}

void put_pixel_rgba8(Picture& picture, std::uint32_t x, std::uint32_t y, Rgba8 pixel) {
  write_row_rgba8(picture, x, y, 1, &pixel);
}

Rgba8 blend_pixel(Rgba8 bottom, Rgba8 top) {
  // Both cases return an input unchanged, so fully transparent and fully opaque tops never pass
  // through float rounding.
  if (top.a == 0) return bottom;
  if (top.a == 255) return top;
  const float fa = static_cast<float>(top.a) / 255.0f;
  const float ba = static_cast<float>(bottom.a) / 255.0f;
  // The resulting coverage; fa is above zero here, so alpha is too and the division below has a
  // nonzero divisor.
  const float alpha = (fa + ba) - (fa * ba);
  const auto channel = [&](std::uint8_t t, std::uint8_t b) {
    const float sum = (static_cast<float>(t) / 255.0f) * fa + ((static_cast<float>(b) / 255.0f) * ba) * (1.0f - fa);
    // Each channel is premultiplied, summed, then divided by the resulting alpha to return to
    // straight alpha; the cast truncates rather than rounds.
    return static_cast<std::uint8_t>((sum / alpha) * 255.0f);
  };
  return {channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b),
          static_cast<std::uint8_t>(alpha * 255.0f)};
}

void overlay_image(Picture& picture, const Picture& overlay, std::int64_t x, std::int64_t y) {
  const std::int64_t width = picture.width;
  const std::int64_t height = picture.height;
  // Offsets past the right or bottom edge draw nothing, while negative offsets instead clip the
  // overlay's left or top part.
  if (x > width || y > height) return;
  // Columns and rows of the picture that the overlay covers, and where they start in the overlay.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  // For example, a 100-wide picture and a 30-wide overlay at x = -10 give left 0 and right 20; at
  // x = 90 they give left 90 and right 100.
  const std::int64_t right = std::min<std::int64_t>(x + std::int64_t{overlay.width}, width);
  const std::int64_t bottom = std::min<std::int64_t>(y + std::int64_t{overlay.height}, height);
  // No overlap, as when the overlay ends left of column 0 or above row 0.
  if (left >= right || top >= bottom) return;

  const auto count = static_cast<std::uint32_t>(right - left);
  // One scratch span, reused for every covered row.
  std::vector<Rgba8> row(count);
  for (std::int64_t py = top; py < bottom; ++py) {
    // Indexed from the overlay's own origin: row py - y, column left - x, which is 10 in the x =
    // -10 example.
    const auto* over = reinterpret_cast<const Rgba8*>(overlay.row(static_cast<std::uint32_t>(py - y))) + (left - x);
    read_row_rgba8(picture, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(py), count, row.data());
    // Every covered pixel is blended and written back, so a 16-bit or float picture is passed
    // through 8 bits wherever the overlay lies, even under transparent overlay pixels.
    for (std::uint32_t i = 0; i < count; ++i) row[i] = blend_pixel(row[i], over[i]);
    write_row_rgba8(picture, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(py), count, row.data());
  }
}

}  // namespace vantel::image
