#include "image/codecs/encode_conversion.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vantel::image::codecs {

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

void take_first_channel(const std::uint8_t* row, int channels, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) out[x] = row[std::size_t{x} * std::size_t(channels)];
}

namespace {

void rgb_to_ycbcr_plain(const std::uint8_t* row, int channels, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::int32_t r = row[0];
    const std::int32_t g = row[1];
    const std::int32_t b = row[2];
    out[0] = static_cast<std::uint8_t>((19595 * r + 38469 * g + 7471 * b + 32767) >> 16);
    out[1] = static_cast<std::uint8_t>((-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16);
    out[2] = static_cast<std::uint8_t>((32768 * r - 27439 * g - 5329 * b + 8421375) >> 16);
    row += channels;
    out += 3;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same equations eight pixels at a time in 32-bit lanes, for processors with AVX2. Each
// 128-bit half takes four pixels: their R, G and B bytes are spread into 32-bit lanes, the three
// sums computed exactly as above (no product or sum leaves 32 bits), and the results gathered
// back into twelve interleaved bytes per half.
//
// Reads reach 16 bytes past the start of each half's four pixels and writes 4 bytes past the
// twelve they produce, so the caller stops early enough for both and converts the rest plainly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // these helpers are only ever inlined into AVX2 code

// (wr * r + wg * g + wb * b + offset) >> 16 in each 32-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i weighted_sum(__m256i r, __m256i g, __m256i b,
                                                                           std::int32_t wr, std::int32_t wg,
                                                                           std::int32_t wb, std::int32_t offset) {
  __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(wr)), _mm256_mullo_epi32(g, _mm256_set1_epi32(wg)));
  sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(b, _mm256_set1_epi32(wb)));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(offset)), 16);
}

// A byte shuffle that moves sample `first` of each of a half's four pixels of `channels` bytes
// into the low byte of its own 32-bit lane, zeroing the rest.
__attribute__((target("avx2"), always_inline)) inline __m256i spread_channel(int first, int channels) {
  const auto at = [&](int pixel) { return static_cast<char>(first + pixel * channels); };
  return _mm256_setr_epi8(at(0), -1, -1, -1, at(1), -1, -1, -1, at(2), -1, -1, -1, at(3), -1, -1, -1,  //
                          at(0), -1, -1, -1, at(1), -1, -1, -1, at(2), -1, -1, -1, at(3), -1, -1, -1);
}

#pragma GCC diagnostic pop

template <int C>
__attribute__((target("avx2"))) std::uint32_t rgb_to_ycbcr_avx2(const std::uint8_t* row, std::uint32_t width,
                                                               std::uint8_t* out) {
  const __m256i take_r = spread_channel(0, C), take_g = spread_channel(1, C), take_b = spread_channel(2, C);
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);

  // Whole groups of eight whose reads (16 bytes from pixel x + 4) and writes (16 bytes from
  // output pixel x + 4) stay inside the row and its output.
  const std::size_t row_bytes = std::size_t{width} * C, out_bytes = std::size_t{width} * 3;
  std::uint32_t x = 0;
  for (; std::size_t{x + 4} * C + 16 <= row_bytes && std::size_t{x + 4} * 3 + 16 <= out_bytes; x += 8) {
    const std::uint8_t* p = row + std::size_t{x} * C;
    const __m256i pixels = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * C)), 1);
    const __m256i r = _mm256_shuffle_epi8(pixels, take_r);
    const __m256i g = _mm256_shuffle_epi8(pixels, take_g);
    const __m256i b = _mm256_shuffle_epi8(pixels, take_b);
    const __m256i y = weighted_sum(r, g, b, 19595, 38469, 7471, 32767);
    const __m256i cb = weighted_sum(r, g, b, -11059, -21709, 32768, 8421375);
    const __m256i cr = weighted_sum(r, g, b, 32768, -27439, -5329, 8421375);
    const __m256i packed = _mm256_shuffle_epi8(
        _mm256_or_si256(y, _mm256_or_si256(_mm256_slli_epi32(cb, 8), _mm256_slli_epi32(cr, 16))), gather);
    std::uint8_t* o = out + std::size_t{x} * 3;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(packed, 1));
  }
  return x;
}
#endif

}  // namespace

void rgb_row_to_ycbcr(const std::uint8_t* row, int channels, std::uint32_t width, std::uint8_t* out) {
  std::uint32_t done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) {
    done = channels == 4 ? rgb_to_ycbcr_avx2<4>(row, width, out) : rgb_to_ycbcr_avx2<3>(row, width, out);
  }
#endif
  rgb_to_ycbcr_plain(row + std::size_t{done} * std::size_t(channels), channels, width - done, out + std::size_t{done} * 3);
}

}  // namespace vantel::image::codecs
