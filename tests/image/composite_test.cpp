/*
 * Tests the pixel helpers of composite. It covers the source-over arithmetic of blend_pixel,
 * reading any layout as Rgba8 through get_pixel_rgba8 and convert_to_rgba8, and writing Rgba8 into
 * any layout through put_pixel_rgba8. It also covers overlay_image, which clips to the target
 * picture and requantises each covered sample. filled builds the uniform pictures that most cases
 * start from.
 */
#include "image/composite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantel::image {
namespace {

// Each pixel goes through put_pixel_rgba8, so for layouts other than rgba8 the stored samples are
// the converted ones.
Picture filled(std::uint32_t w, std::uint32_t h, PixelLayout layout, Rgba8 colour) {
  Picture p = Picture::allocate(w, h, layout);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) put_pixel_rgba8(p, x, y, colour);
  return p;
}

TEST(BlendPixel, FollowsTheFloatArithmetic) {
  struct Case { Rgba8 bottom, top, expected; };
  const Case cases[] = {
      {{200, 100, 50, 255}, {0, 0, 0, 128}, {99, 49, 24, 254}},
      {{1, 2, 3, 4}, {9, 9, 9, 0}, {1, 2, 3, 4}},            // transparent top leaves the bottom
      {{1, 2, 3, 4}, {9, 8, 7, 255}, {9, 8, 7, 255}},        // opaque top replaces, alpha included
      {{10, 20, 30, 0}, {255, 0, 0, 77}, {255, 0, 0, 77}},   // transparent bottom takes the top's alpha
  };
  // The cases cover both alpha extremes of the top and a fully transparent bottom.
  for (const auto& c : cases) EXPECT_EQ(blend_pixel(c.bottom, c.top), c.expected);
  // With a transparent bottom the result's alpha must equal the top's for every alpha from 1 to
  // 254, so rounding may never move it by one.
  for (int a = 1; a < 255; ++a) {
    EXPECT_EQ(blend_pixel({10, 20, 30, 0}, {40, 50, 60, static_cast<std::uint8_t>(a)}).a, a);
  }
}

TEST(PixelConversion, ReadsEveryLayoutAsRgba8) {
  struct Case { PixelLayout layout; std::vector<double> samples; Rgba8 expected; };
  // Worked rounding from the table: 16-bit samples divide by 257 and round to nearest, so 385
  // (1.498) gives 1 and 386 (1.502) gives 2. Floats clamp to 0 to 1 and scale by 255: 0.25 gives
  // 63.75, then 64, and NaN reads as 255.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {PixelLayout::gray8, {77}, {77, 77, 77, 255}},
      {PixelLayout::gray_alpha8, {77, 9}, {77, 77, 77, 9}},
      {PixelLayout::rgb8, {1, 2, 3}, {1, 2, 3, 255}},
      {PixelLayout::rgba8, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {PixelLayout::gray16, {65535}, {255, 255, 255, 255}},
      {PixelLayout::gray_alpha16, {385, 386}, {1, 1, 1, 2}},
      {PixelLayout::rgb16, {0, 128, 129}, {0, 0, 1, 255}},
      {PixelLayout::rgba16, {257, 514, 771, 1028}, {1, 2, 3, 4}},
      {PixelLayout::rgb32f, {-1.0, 0.5, nan}, {0, 128, 255, 255}},
      {PixelLayout::rgba32f, {2.0, 0.0, 1.0 / 255.0, 0.25}, {255, 0, 1, 64}},
  };
  for (const auto& c : cases) {
    Picture p = Picture::allocate(2, 1, c.layout);
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      const std::size_t at = c.samples.size() + i;  // the second pixel, to catch offset mistakes
      // Each sample is written through the typed view that matches the layout's sample type.
      switch (sample_type(c.layout)) {
        case SampleType::u8: p.samples<std::uint8_t>()[at] = static_cast<std::uint8_t>(c.samples[i]); break;
        case SampleType::u16: p.samples<std::uint16_t>()[at] = static_cast<std::uint16_t>(c.samples[i]); break;
        case SampleType::f32: p.samples<float>()[at] = static_cast<float>(c.samples[i]); break;
      }
    }
    EXPECT_EQ(get_pixel_rgba8(p, 1, 0), c.expected) << int(c.layout);
    // convert_to_rgba8 must agree with get_pixel_rgba8; its row 0 is read as an Rgba8 array, and
    // index 1 is the second pixel.
    EXPECT_EQ(reinterpret_cast<const Rgba8*>(convert_to_rgba8(p).row(0))[1], c.expected) << int(c.layout);
  }
}

TEST(PixelConversion, WritesEveryLayoutFromRgba8) {
  const Rgba8 pixel{200, 100, 50, 128};
  const std::uint8_t luma = (2126 * 200 + 7152 * 100 + 722 * 50) / 10000;  // 118
  Picture gray = filled(1, 1, PixelLayout::gray_alpha8, pixel);
  EXPECT_EQ(gray.samples<std::uint8_t>()[0], luma);
  EXPECT_EQ(gray.samples<std::uint8_t>()[1], 128);
  Picture gray16 = filled(1, 1, PixelLayout::gray16, pixel);
  // Widening to 16 bits multiplies by 257, so 255 maps to 65535.
  EXPECT_EQ(gray16.samples<std::uint16_t>()[0], luma * 257);
  Picture rgb = filled(1, 1, PixelLayout::rgb8, pixel);
  EXPECT_EQ(rgb.samples<std::uint8_t>()[2], 50);
  Picture rgba16 = filled(1, 1, PixelLayout::rgba16, pixel);
  EXPECT_EQ(rgba16.samples<std::uint16_t>()[3], 128 * 257);
  Picture rgbf = filled(1, 1, PixelLayout::rgba32f, pixel);
  // Float layouts store the 8-bit value divided by 255.
  EXPECT_EQ(rgbf.samples<float>()[0], 200.0f / 255.0f);
  EXPECT_EQ(rgbf.samples<float>()[3], 128.0f / 255.0f);
}

TEST(OverlayImage, ClipsToThePictureAndTouchesOnlyTheCoveredRectangle) {
  const Rgba8 background{10, 10, 10, 255};
  const Picture overlay = filled(3, 2, PixelLayout::rgba8, {200, 0, 0, 255});
  struct Case { std::int64_t x, y; int covered; };
  // At (-1, -1) the 3 × 2 overlay keeps columns 0 to 1 of row 0 only, which is 2 pixels.
  const Case cases[] = {
      {0, 0, 6}, {4, 3, 1},   // at the lower right corner of a 5 x 4 picture only 1 x 1 remains
      {5, 0, 0}, {0, 4, 0},   // at the edge: empty rectangle
      {6, 0, 0}, {0, 9, 0},   // beyond: nothing drawn
      {-1, -1, 2},            // negative offsets are clipped too
  };
  for (const auto& c : cases) {
    Picture picture = filled(5, 4, PixelLayout::rgb8, background);
    overlay_image(picture, overlay, c.x, c.y);
    int changed = 0;
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t x = 0; x < 5; ++x) {
        const Rgba8 p = get_pixel_rgba8(picture, x, y);
        if (p != background) {
          ++changed;
          EXPECT_EQ(p, (Rgba8{200, 0, 0, 255}));
          // A changed pixel may never lie left of or above the overlay's offset.
          EXPECT_GE(std::int64_t{x}, c.x);
          EXPECT_GE(std::int64_t{y}, c.y);
        }
      }
    EXPECT_EQ(changed, c.covered) << c.x << "," << c.y;
  }
}

// Even a fully transparent overlay must send each covered sample through 8 bits.
TEST(OverlayImage, RequantisesEveryCoveredSampleOfWidePictures) {
  const Picture clear = filled(2, 2, PixelLayout::rgba8, {0, 0, 0, 0});
  Picture wide = Picture::allocate(3, 3, PixelLayout::rgb16);
  // The untouched values run from 1000 to 1026, and none of them is a multiple of 257 (1028 is the
  // next one). That lets the check below tell covered samples, which become multiples of 257, from
  // untouched ones.
  for (std::size_t i = 0; i < wide.samples<std::uint16_t>().size(); ++i) wide.samples<std::uint16_t>()[i] = 1000 + i;
  overlay_image(wide, clear, 1, 1);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(wide.row(y))[x * 3 + c];
        const bool covered = x >= 1 && y >= 1;
        EXPECT_EQ(v % 257 == 0, covered) << x << "," << y << " " << v;
      }

  Picture floats = Picture::allocate(1, 1, PixelLayout::rgba32f);
  const float values[] = {0.3f, 7.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
  std::copy(values, values + 4, floats.samples<float>().begin());
  overlay_image(floats, filled(1, 1, PixelLayout::rgba8, {0, 0, 0, 0}), 0, 0);
  // 0.3 × 255 = 76.5 rounds to 77; 7.0 clamps to 1, −2.0 to 0, and NaN reads as 1, as it did in
  // the reading test.
  const float expected[] = {77.0f / 255.0f, 1.0f, 0.0f, 1.0f};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(floats.samples<float>()[c], expected[c]) << c;
}

}  // namespace
}  // namespace vantel::image
