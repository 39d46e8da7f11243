/*
 * Turns a decoded picture's rows into the 8-bit forms an encoder takes. eight_bit_layout names the
 * target layout, row_as_8bit reduces one row to 8-bit samples, and take_first_channel and
 * rgb_row_to_ycbcr work only on such 8-bit rows, so row_as_8bit runs before them.
 */
#include "platform/codecs/encode_conversion.h"

#include <cstddef>
#include <cstring>

namespace vantel::platform {

// Only the sample depth changes, never the channel set: rgb16 and rgb32f both give rgb8. The
// return after the switch covers a value outside the listed enumerators.
PixelLayout eight_bit_layout(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::gray8:
    case PixelLayout::gray16: return PixelLayout::gray8;
    case PixelLayout::gray_alpha8:
    case PixelLayout::gray_alpha16: return PixelLayout::gray_alpha8;
    case PixelLayout::rgb8:
    case PixelLayout::rgb16:
    case PixelLayout::rgb32f: return PixelLayout::rgb8;
    case PixelLayout::rgba8:
    case PixelLayout::rgba16:
    case PixelLayout::rgba32f: return PixelLayout::rgba8;
  }
  return layout;
}

// An 8-bit row comes back as the picture's own row and scratch is left untouched. Deeper rows are
// reduced into scratch, which must hold width times channel count bytes.
const std::uint8_t* row_as_8bit(const Picture& picture, std::uint32_t y, std::uint8_t* scratch) {
  const std::uint8_t* row = picture.row(y);
  const std::size_t samples = std::size_t{picture.width} * std::size_t(channel_count(picture.layout));
  switch (sample_type(picture.layout)) {
    case SampleType::u8: return row;
    case SampleType::u16:
      for (std::size_t i = 0; i < samples; ++i) {
        // memcpy keeps the read free of alignment assumptions about the row.
        std::uint16_t v;
        std::memcpy(&v, row + 2 * i, sizeof v);
        scratch[i] = reduce_u16_to_u8(v);
      }
      return scratch;
    case SampleType::f32:
      for (std::size_t i = 0; i < samples; ++i) {
        float v;
        std::memcpy(&v, row + 4 * i, sizeof v);
        scratch[i] = reduce_f32_to_u8(v);
      }
      return scratch;
  }
  return row;
}

// `out` receives one byte per pixel, width bytes in all.
void take_first_channel(const std::uint8_t* row, int channels, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) out[x] = row[std::size_t{x} * std::size_t(channels)];
}

void rgb_row_to_ycbcr(const std::uint8_t* row, int channels, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::int32_t r = row[0];
    const std::int32_t g = row[1];
    const std::int32_t b = row[2];
    // Weights are in units of 1/65536. The luma weights sum to 65535, and 8421375 is 128 × 65536
    // plus 32767 for rounding. The chroma weights each sum to 0, so any grey (v,v,v) gives Cb = Cr
    // = 128, and white gives Y = 255; every result stays within 0..255.
    out[0] = static_cast<std::uint8_t>((19595 * r + 38469 * g + 7471 * b + 32767) >> 16);
    out[1] = static_cast<std::uint8_t>((-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16);
    out[2] = static_cast<std::uint8_t>((32768 * r - 27439 * g - 5329 * b + 8421375) >> 16);
    row += channels;
    out += 3;
  }
}

}  // namespace vantel::platform
