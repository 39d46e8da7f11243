#include "pipeline/resize_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/resample.h"

namespace vantel::pipeline {
namespace {

using image::Picture;
using image::PixelLayout;

Picture noise(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  Picture picture = Picture::allocate(width, height, layout);
  std::mt19937 rng(width * 31 + height);
  for (auto& byte : picture.samples<std::uint8_t>()) byte = std::uint8_t(rng());
  return picture;
}

bool same_samples(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.layout == b.layout &&
         a.pixels.size() == b.pixels.size() &&
         (a.pixels.size() == 0 || std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0);
}

// Steps that leave the size alone pass the very same raster on: nothing is copied or resampled.
TEST(ApplyResize, LeavesThePictureAloneWhenTheSizeStays) {
  struct Case {
    const char* name;
    std::optional<request::Resize> resize;
  };
  const Case cases[] = {
      {"no resize", std::nullopt},
      {"box equal to the size", request::Resize{30, 20, true}},
      {"box the picture already touches", request::Resize{30, 90, true}},
      {"exact own size", request::Resize{30, 20, false}},
  };
  for (const Case& c : cases) {
    Picture picture = noise(30, 20, PixelLayout::rgb16);
    const Picture before = picture.clone();
    const std::uint8_t* raster = picture.pixels.data();
    const Picture after = apply_resize(std::move(picture), c.resize);
    EXPECT_EQ(after.pixels.data(), raster) << c.name;
    EXPECT_TRUE(same_samples(after, before)) << c.name;
  }
}

TEST(ApplyResize, FitsIntoTheBoxOrTakesTheExactSize) {
  struct Case {
    std::uint32_t width, height;
    request::Resize resize;
    std::uint32_t expected_width, expected_height;
  };
  const Case cases[] = {
      {160, 120, {80, 80, true}, 80, 60},
      {160, 120, {320, 320, true}, 320, 240},
      {160, 120, {0, 500, true}, 1, 1},
      {160, 120, {50, 200, false}, 50, 200},
      {160, 120, {0, 200, false}, 0, 200},
  };
  for (const Case& c : cases) {
    const Picture source = noise(c.width, c.height, PixelLayout::gray_alpha16);
    const Picture expected = image::resize_to_size(source, c.expected_width, c.expected_height);
    const Picture resized = apply_resize(source.clone(), c.resize);
    EXPECT_EQ(resized.width, c.expected_width);
    EXPECT_EQ(resized.height, c.expected_height);
    EXPECT_EQ(resized.layout, PixelLayout::gray_alpha16);
    EXPECT_TRUE(same_samples(resized, expected)) << c.resize.width << "x" << c.resize.height;
  }
}

}  // namespace
}  // namespace vantel::pipeline
