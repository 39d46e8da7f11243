#include "pipeline/resize_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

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
    EXPECT_EQ(resized_size(picture, c.resize), (image::PictureSize{30, 20})) << c.name;
    const Picture before = picture.clone();
    const std::uint8_t* raster = picture.pixels.data();
    const Picture after = apply_resize(std::move(picture), c.resize);
    EXPECT_EQ(after.pixels.data(), raster) << c.name;
    EXPECT_TRUE(same_samples(after, before)) << c.name;
  }
}

// A picture of one colour, each channel its own value.
constexpr std::uint16_t FLAT_COLOUR[] = {1000, 40000, 65535, 7};

Picture flat(std::uint32_t width, std::uint32_t height) {
  Picture picture = Picture::allocate(width, height, PixelLayout::rgba16);
  auto samples = picture.samples<std::uint16_t>();
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = FLAT_COLOUR[k % 4];
  return picture;
}

// Sizes worked out by hand from the fit rule: ratio = min(box width / width, box height / height),
// each side rounded with halves away from zero and at least 1. A flat picture stays flat under
// any resampling, since every target sample is a weighted mean of equal samples.
TEST(ApplyResize, FitsIntoTheBoxOrTakesTheExactSize) {
  struct Case {
    std::uint32_t width, height;
    request::Resize resize;
    image::PictureSize expected;
  };
  const Case cases[] = {
      {160, 120, {80, 80, true}, {80, 60}},     // ratio 0.5: the width touches the box
      {120, 160, {80, 80, true}, {60, 80}},     // ratio 0.5: the height touches it
      {160, 120, {320, 320, true}, {320, 240}}, // grows as well: ratio 2
      {4, 2, {5, 5, true}, {5, 3}},             // 2 x 1.25 = 2.5 rounds up
      {7, 3, {10, 10, true}, {10, 4}},          // 3 x 10/7 = 4.29 rounds down
      {1000, 3, {40, 40, true}, {40, 1}},       // 3 x 0.04 = 0.12: at least 1 pixel
      {3, 1000, {40, 40, true}, {1, 40}},
      {160, 120, {0, 500, true}, {1, 1}},       // ratio 0: both sides 1
      {160, 120, {50, 200, false}, {50, 200}},  // the aspect ratio changes
      {160, 120, {0, 200, false}, {0, 200}},    // an empty picture
      {160, 120, {160, 0, false}, {160, 0}},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                              std::to_string(c.resize.width) + "x" + std::to_string(c.resize.height) +
                              (c.resize.keep_aspect ? " fitted" : " exactly");
    const Picture source = flat(c.width, c.height);
    EXPECT_EQ(resized_size(source, c.resize), c.expected) << label;

    const Picture resized = apply_resize(source.clone(), c.resize);
    EXPECT_EQ(resized.width, c.expected.width) << label;
    EXPECT_EQ(resized.height, c.expected.height) << label;
    EXPECT_EQ(resized.layout, PixelLayout::rgba16) << label;
    const auto samples = resized.samples<std::uint16_t>();
    ASSERT_EQ(samples.size(), std::size_t{c.expected.width} * c.expected.height * 4) << label;
    std::size_t off_colour = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) off_colour += samples[k] != FLAT_COLOUR[k % 4];
    EXPECT_EQ(off_colour, 0u) << label;
  }
}

}  // namespace
}  // namespace vantel::pipeline
