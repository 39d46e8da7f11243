#include "image/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

namespace vantel::image {
namespace {

TEST(SampleReduction, SixteenBitRoundsToNearest) {
  struct Case { std::uint16_t in; std::uint8_t out; };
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
  EXPECT_EQ(raster_bytes(4294967295u, 4294967295u, PixelLayout::gray8), std::uint64_t{4294967295u} * 4294967295u);
  // Beyond 64 bits the count saturates instead of wrapping to a small, allocatable number.
  EXPECT_EQ(raster_bytes(4294967295u, 4294967295u, PixelLayout::rgba32f), UINT64_MAX);
  EXPECT_EQ(raster_bytes(4294967295u, 4294967295u, PixelLayout::gray16), UINT64_MAX);
  EXPECT_THROW(Picture::allocate(4294967295u, 4294967295u, PixelLayout::rgba32f), std::bad_alloc);
}

TEST(Picture, CloneIsIndependentAndLargeBuffersAreUsable) {
  Picture a = Picture::allocate(3, 2, PixelLayout::rgb16);
  for (std::size_t i = 0; i < a.samples<std::uint16_t>().size(); ++i) a.samples<std::uint16_t>()[i] = i * 1000;
  Picture b = a.clone();
  a.samples<std::uint16_t>()[0] = 7;
  EXPECT_EQ(b.samples<std::uint16_t>()[0], 0);
  EXPECT_EQ(b.samples<std::uint16_t>()[17], 17000);
  EXPECT_EQ(b.row(1) - b.row(0), 18);

  // Above the huge-page threshold the buffer comes from a mapping.
  Picture big = Picture::allocate(2048, 1024, PixelLayout::rgba8);
  big.row(1023)[2048 * 4 - 1] = 42;
  EXPECT_EQ(big.clone().row(1023)[2048 * 4 - 1], 42);
}

// Whether `address` lies inside one of this process's mappings.
bool is_mapped(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    fields >> std::hex >> start >> dash >> end;
    if (at >= start && at < end) return true;
  }
  return false;
}

constexpr std::size_t MIB = std::size_t{1} << 20;

// Each case runs on a thread of its own, which starts without spares.
TEST(PixelBuffer, LargeBuffersAreReusedByTheirThreadForSimilarSizes) {
  const std::uint8_t* first = nullptr;
  std::thread([&] {
    {
      PixelBuffer eight(8 * MIB);
      first = eight.data();
    }
    {
      // Five to eight MiB may take the eight-MiB mapping; it must go back with its whole size.
      PixelBuffer five(5 * MIB);
      EXPECT_EQ(five.data(), first);
      five.data()[5 * MIB - 1] = 1;
    }
    {
      PixelBuffer eight_again(8 * MIB);
      EXPECT_EQ(eight_again.data(), first);
      eight_again.data()[8 * MIB - 1] = 1;  // the whole size is still there
    }
    {
      // Far smaller pictures do not hold on to a mapping twice their size.
      PixelBuffer small(4 * MIB - 1);
      EXPECT_NE(small.data(), first);
    }
    // Another thread does not get this thread's spare.
    std::thread([&] {
      PixelBuffer eight(8 * MIB);
      EXPECT_NE(eight.data(), first);
    }).join();
    EXPECT_TRUE(is_mapped(first));
  }).join();
  // The thread's spares went back to the system when it ended.
  EXPECT_FALSE(is_mapped(first));
}

// A thread keeps at most 64 MiB between pictures: a larger buffer goes back at once, and of
// smaller ones the oldest go first.
TEST(PixelBuffer, AThreadKeepsAtMost64MiBAndCanGiveThemBack) {
  std::thread([] {
    const std::uint8_t* huge_address = nullptr;
    {
      PixelBuffer huge(66 * MIB);
      huge_address = huge.data();
      huge.data()[66 * MIB - 1] = 1;
    }
    EXPECT_FALSE(is_mapped(huge_address));

    const std::uint8_t* addresses[3] = {};
    {
      PixelBuffer a(30 * MIB), b(30 * MIB), c(30 * MIB);
      addresses[0] = a.data();
      addresses[1] = b.data();
      addresses[2] = c.data();
    }  // released c, b, a: c is the oldest spare
    EXPECT_FALSE(is_mapped(addresses[2]));
    EXPECT_TRUE(is_mapped(addresses[1]));
    EXPECT_TRUE(is_mapped(addresses[0]));

    release_spare_pixel_memory();
    EXPECT_FALSE(is_mapped(addresses[1]));
    EXPECT_FALSE(is_mapped(addresses[0]));
    PixelBuffer after(30 * MIB);  // taking and keeping spares still works afterwards
    after.data()[30 * MIB - 1] = 1;
  }).join();
}

}  // namespace
}  // namespace vantel::image
