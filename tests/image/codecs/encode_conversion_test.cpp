#include "image/codecs/encode_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vantel::image::codecs {
namespace {

// The JFIF equations in 16-bit fixed point, one pixel at a time.
std::array<std::uint8_t, 3> expected_ycbcr(std::int64_t r, std::int64_t g, std::int64_t b) {
  return {static_cast<std::uint8_t>((19595 * r + 38469 * g + 7471 * b + 32767) / 65536),
          static_cast<std::uint8_t>((-11059 * r - 21709 * g + 32768 * b + 8421375) / 65536),
          static_cast<std::uint8_t>((32768 * r - 27439 * g - 5329 * b + 8421375) / 65536)};
}

// Every one of the 2^24 colours, as one long row of three or four channels: the wide path converts
// almost all of them and the plain path the last few.
TEST(RgbRowToYCbCr, EveryColourMatchesTheEquations) {
  constexpr std::uint32_t COLOURS = 1u << 24;
  for (int channels : {3, 4}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    std::vector<std::uint8_t> row(std::size_t{COLOURS} * channels);
    for (std::uint32_t c = 0; c < COLOURS; ++c) {
      std::uint8_t* p = row.data() + std::size_t{c} * channels;
      p[0] = static_cast<std::uint8_t>(c >> 16);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c);
      if (channels == 4) p[3] = static_cast<std::uint8_t>(c * 7);  // alpha must not matter
    }
    std::vector<std::uint8_t> out(std::size_t{COLOURS} * 3);
    rgb_row_to_ycbcr(row.data(), channels, COLOURS, out.data());
    std::uint32_t mismatches = 0, first_mismatch = 0;
    for (std::uint32_t c = 0; c < COLOURS; ++c) {
      const auto expected = expected_ycbcr(c >> 16, (c >> 8) & 255, c & 255);
      const std::uint8_t* got = out.data() + std::size_t{c} * 3;
      if (got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2]) {
        if (mismatches++ == 0) first_mismatch = c;
      }
    }
    EXPECT_EQ(mismatches, 0u) << "first wrong colour: " << first_mismatch;
  }
}

// Short rows, where the wide path must stop before reading past the row or writing past the
// output: every width from 1 to 40, with guard bytes after both checked to stay untouched.
TEST(RgbRowToYCbCr, ShortRowsStayWithinTheirBuffers) {
  constexpr std::uint8_t GUARD = 0xA5;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> sample(0, 255);
  for (int channels : {3, 4}) {
    for (std::uint32_t width = 1; width <= 40; ++width) {
      SCOPED_TRACE(std::to_string(channels) + " channels, width " + std::to_string(width));
      const std::size_t row_bytes = std::size_t{width} * channels, out_bytes = std::size_t{width} * 3;
      // The row sits at the end of its allocation, so a read past it shows under the sanitizers.
      std::vector<std::uint8_t> row(row_bytes);
      for (auto& s : row) s = static_cast<std::uint8_t>(sample(random));
      std::vector<std::uint8_t> out(out_bytes + 32, GUARD);
      rgb_row_to_ycbcr(row.data(), channels, width, out.data());
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = row.data() + std::size_t{x} * channels;
        const auto expected = expected_ycbcr(p[0], p[1], p[2]);
        ASSERT_EQ((std::array<std::uint8_t, 3>{out[x * 3], out[x * 3 + 1], out[x * 3 + 2]}), expected) << "pixel " << x;
      }
      for (std::size_t i = out_bytes; i < out.size(); ++i) ASSERT_EQ(out[i], GUARD) << "byte " << i << " written";
    }
  }
}

}  // namespace
}  // namespace vantel::image::codecs
