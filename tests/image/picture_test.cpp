/*
 * Tests that 16-bit and float samples reduce to 8 bits with rounding and clamping, that layouts
 * report their byte sizes, and that raster sizes saturate rather than wrap. Also tests that a
 * picture's clone is a separate buffer, for both small and mapped allocations.
 */
#include "image/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantel::image {
namespace {

TEST(SampleReduction, SixteenBitRoundsToNearest) {
  struct Case { std::uint16_t in; std::uint8_t out; };
  // Worked pairs: 128 * 255 / 65535 is about 0.498 and rounds to 0, while 129 gives about 0.502
  // and rounds to 1. Likewise 385 and 386 sit either side of 1.5.
  for (auto [in, out] : {Case{0, 0}, Case{128, 0}, Case{129, 1}, Case{257, 1}, Case{385, 1},
                         Case{386, 2}, Case{65535, 255}, Case{65406, 254}, Case{65407, 255}}) {
    EXPECT_EQ(reduce_u16_to_u8(in), out) << in;
    // The integer formula must agree with v * 255 / 65535 rounded to nearest.
    EXPECT_EQ(out, static_cast<std::uint8_t>(std::lround(in * 255.0 / 65535.0))) << in;
  }
}

TEST(SampleReduction, FloatClampsRoundsHalvesAwayAndMapsNanToWhite) {
  struct Case { float in; std::uint8_t out; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 0.5f scales to 127.5, and the halfway value rounds away from zero to 128. 0.5f / 255 scales to
  // 0.5 and gives 1.
  for (auto [in, out] : {Case{0.0f, 0}, Case{-1.0f, 0}, Case{-inf, 0}, Case{1.0f, 255},
                         Case{7.5f, 255}, Case{inf, 255}, Case{nan, 255}, Case{0.5f, 128},
                         Case{1.0f / 255.0f, 1}, Case{0.5f / 255.0f, 1}, Case{0.49f / 255.0f, 0}}) {
    EXPECT_EQ(reduce_f32_to_u8(in), out) << in;
  }
}

TEST(Picture, LayoutsDescribeTheirSamples) {
  EXPECT_EQ(bytes_per_pixel(PixelLayout::gray8), 1);
  EXPECT_EQ(bytes_per_pixel(PixelLayout::gray_alpha16), 4);
  EXPECT_EQ(bytes_per_pixel(PixelLayout::rgb16), 6);
  EXPECT_EQ(bytes_per_pixel(PixelLayout::rgba32f), 16);
  // One byte per pixel: (2^32 - 1)^2 still fits in 64 bits.
  EXPECT_EQ(raster_bytes(4294967295u, 4294967295u, PixelLayout::gray8), std::uint64_t{4294967295u} * 4294967295u);
  // Beyond 64 bits the count saturates instead of wrapping to a small, allocatable number.
  EXPECT_EQ(raster_bytes(4294967295u, 4294967295u, PixelLayout::rgba32f), UINT64_MAX);
  // Two bytes per pixel doubles that product past 2^64, so the count saturates.
  EXPECT_EQ(raster_bytes(4294967295u, 4294967295u, PixelLayout::gray16), UINT64_MAX);
  // The saturated size can never be allocated, so allocate throws.
  EXPECT_THROW(Picture::allocate(4294967295u, 4294967295u, PixelLayout::rgba32f), std::bad_alloc);
}

TEST(Picture, CloneIsIndependentAndLargeBuffersAreUsable) {
  Picture a = Picture::allocate(3, 2, PixelLayout::rgb16);
  // A 3 x 2 rgb16 picture holds 18 samples set to i * 1000, so sample 17 holds 17000.
  for (std::size_t i = 0; i < a.samples<std::uint16_t>().size(); ++i) a.samples<std::uint16_t>()[i] = i * 1000;
  Picture b = a.clone();
  a.samples<std::uint16_t>()[0] = 7;
  EXPECT_EQ(b.samples<std::uint16_t>()[0], 0);
  EXPECT_EQ(b.samples<std::uint16_t>()[17], 17000);
  // Rows are 3 pixels of 6 bytes each, with no padding between them.
  EXPECT_EQ(b.row(1) - b.row(0), 18);

  // Above the huge-page threshold the buffer comes from a mapping.
  Picture big = Picture::allocate(2048, 1024, PixelLayout::rgba8);
  // 2048 * 1024 * 4 bytes is 8 MiB. The last byte of the last row is written to prove the whole
  // buffer is usable.
  big.row(1023)[2048 * 4 - 1] = 42;
  EXPECT_EQ(big.clone().row(1023)[2048 * 4 - 1], 42);
}

}  // namespace
}  // namespace vantel::image
