/*
 * Tests for the watermark step: where the fitted watermark is anchored for each position string,
 * how opacity rescales alpha, how an image watermark read from a PNG file is fitted and drawn,
 * when the picture is left untouched, and what happens to 16-bit samples under the watermark. The
 * fixture makes a directory named after the current test and removes it afterwards.
 * write_watermark encodes a solid red PNG into that directory. Tests draw on a uniform gray
 * picture made by gray_picture, then use changed_box to find the bounding box of every pixel that
 * is no longer gray.
 */
#include "pipeline/watermark_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "image/codecs/png_encoder.h"
#include "image/composite.h"
#include "image/output_file.h"

namespace vantel::pipeline {
namespace {

using image::Picture;
using image::PixelLayout;
using image::Rgba8;

class WatermarkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name goes into the directory name, so each test writes its files into a directory
    // of its own.
    dir_ = std::filesystem::temp_directory_path() /
           ("vantel_watermark_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // An opaque red watermark file of w x h pixels.
  std::string write_watermark(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    Picture mark = Picture::allocate(w, h, PixelLayout::rgba8);
    // The raster is rgba8, so it is filled in steps of 4 bytes, one pixel per step.
    for (std::size_t i = 0; i < mark.pixels.size(); i += 4) {
      const std::uint8_t px[4] = {255, 0, 0, alpha};
      std::memcpy(mark.pixels.data() + i, px, 4);
    }
    const auto path = dir_ / "mark.png";
    auto file = image::create_output_file(path);
    EXPECT_TRUE(file.has_value());
    EXPECT_TRUE(image::codecs::encode_png(mark, *file).has_value());
    // The close result is checked so that a failed write shows up here rather than as a missing
    // watermark later.
    EXPECT_TRUE(file->close().has_value());
    return path.string();
  }

  std::filesystem::path dir_;
};

Picture gray_picture(std::uint32_t w, std::uint32_t h, PixelLayout layout = PixelLayout::rgb8) {
  Picture p = Picture::allocate(w, h, layout);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) image::put_pixel_rgba8(p, x, y, {90, 90, 90, 255});
  return p;
}

struct Box {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return left >= right || top >= bottom; }
  friend bool operator==(const Box&, const Box&) = default;
};

// The bounding box of the pixels that differ from the gray background.
Box changed_box(const Picture& p) {
  // The box starts inverted, with left = width and right = 0. A picture with no changed pixel
  // therefore gives {W, H, 0, 0}, which is how the cases below describe nothing drawn.
  Box box{p.width, p.height, 0, 0};
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x)
      if (image::get_pixel_rgba8(p, x, y) != Rgba8{90, 90, 90, 255}) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

// Aggregate order is type, value (the file path), opacity, position.
request::Watermark image_watermark(std::string path, std::string position, float opacity = 1.0f) {
  return {"image", std::move(path), opacity, std::move(position)};
}

// With a margin of 20, the right anchor is 100 - 20 - 12 = 68 and the bottom anchor is 60 - 20 - 6
// = 34. Any string that is not an exact lowercase match, including an empty one, lands
// bottom-right.
TEST(WatermarkAnchor, PlacesTheFittedWatermarkByPosition) {
  struct Case { std::string position; std::uint32_t x, y; };
  // A 100 x 60 picture with a 12 x 6 watermark.
  const Case cases[] = {
      {"top-left", 20, 20}, {"top-right", 68, 20}, {"bottom-left", 20, 34}, {"bottom-right", 68, 34},
      {"", 68, 34}, {"Top-Left", 68, 34}, {"centre", 68, 34}, {"top-left ", 68, 34},
  };
  for (const auto& c : cases) {
    const WatermarkAnchor anchor = watermark_anchor(c.position, 100, 60, 12, 6);
    EXPECT_EQ(anchor.x, c.x) << c.position;
    EXPECT_EQ(anchor.y, c.y) << c.position;
  }
  // Differences saturate at 0 instead of wrapping.
  const WatermarkAnchor small = watermark_anchor("bottom-right", 10, 10, 2, 1);
  EXPECT_EQ(small.x, 0u);
  EXPECT_EQ(small.y, 0u);
}

// Opacity is clamped to [0, 1] and NaN counts as 0. Alpha is multiplied by it and truncated: 0.5 x
// 255 = 127.5 gives 127, and 0.5 x 3 = 1.5 gives 1.
TEST(WatermarkOpacity, ClampsScalesAndTruncatesAlpha) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float opacity; std::uint8_t from, to; };
  const Case cases[] = {
      {1.0f, 255, 255}, {1.0f, 77, 77}, {0.5f, 255, 127}, {0.5f, 3, 1}, {0.0f, 255, 0},
      {1.5f, 200, 200}, {inf, 200, 200}, {-3.0f, 200, 0}, {-inf, 200, 0}, {nan, 200, 0},
  };
  for (const auto& c : cases) {
    Picture rgba = Picture::allocate(1, 1, PixelLayout::rgba8);
    const std::uint8_t px[4] = {1, 2, 3, c.from};
    std::memcpy(rgba.pixels.data(), px, 4);
    apply_opacity(rgba, c.opacity);
    EXPECT_EQ(rgba.pixels.data()[3], c.to) << c.opacity << " " << int(c.from);
    EXPECT_EQ(rgba.pixels.data()[0], 1);  // colour untouched
  }
}

// The box side s is the shorter side / 5. For 100 x 60, s = 12, so the 400 x 200 file fits to 12 x
// 6. For 3 x 50, s = 0, which fits to 1 x 1 at x = 0 and y = 50 - 20 - 1 = 29.
TEST_F(WatermarkFiles, FitsAndAnchorsTheWatermark) {
  const std::string mark = write_watermark(400, 200);
  struct Case { std::uint32_t w, h; std::string position; Box expected; };
  const Case cases[] = {
      {100, 60, "bottom-right", {68, 34, 80, 40}},
      {100, 60, "top-left", {20, 20, 32, 26}},
      {100, 60, "top-right", {68, 20, 80, 26}},
      {100, 60, "bottom-left", {20, 34, 32, 40}},
      {3, 50, "bottom-right", {0, 29, 1, 30}},   // shorter side under 5: a 1 x 1 watermark
      {10, 10, "bottom-right", {0, 0, 2, 1}},    // s = 2: a 2 x 1 watermark at (0, 0)
      {10, 10, "top-left", {10, 10, 0, 0}},      // x = 20 lies beyond the picture: nothing drawn
      {20, 100, "top-left", {20, 100, 0, 0}},    // x = W: an empty rectangle
  };
  for (const auto& c : cases) {
    Picture picture = gray_picture(c.w, c.h);
    apply_watermark(picture, image_watermark(mark, c.position));
    EXPECT_EQ(changed_box(picture), c.expected) << c.w << "x" << c.h << " " << c.position;
  }
}

// The picture is 50 x 60, so s = 50 / 5 = 10, and a 10 x 5 mark already fits that box.
TEST_F(WatermarkFiles, AWatermarkOfTheBoxSizeIsDrawnUnscaled) {
  // 10 x 5 into s = 10 keeps its size; opaque, so the covered pixels become its own colour.
  const std::string mark = write_watermark(10, 5);
  Picture picture = gray_picture(50, 60);
  apply_watermark(picture, image_watermark(mark, "top-left"));
  EXPECT_EQ(changed_box(picture), (Box{20, 20, 30, 25}));
  EXPECT_EQ(image::get_pixel_rgba8(picture, 29, 24), (Rgba8{255, 0, 0, 255}));
}

TEST_F(WatermarkFiles, NothingToDrawLeavesThePictureByteIdentical) {
  const std::string mark = write_watermark(40, 40);
  std::ofstream(dir_ / "broken.png") << "not a png";
  std::ofstream(dir_ / "mark.unknown") << "whatever";
  // Each case ends before anything is drawn: no watermark, a type other than exactly "image", or a
  // path that is missing, unparsable, of unknown extension, or a directory.
  const std::vector<std::optional<request::Watermark>> cases = {
      std::nullopt,
      request::Watermark{"Image", mark, 1.0f, "top-left"},     // only the exact type draws
      request::Watermark{"text", mark, 1.0f, "top-left"},
      image_watermark((dir_ / "missing.png").string(), "top-left"),
      image_watermark((dir_ / "broken.png").string(), "top-left"),
      image_watermark((dir_ / "mark.unknown").string(), "top-left"),
      image_watermark(dir_.string(), "top-left"),              // a directory
  };
  for (const auto& watermark : cases) {
    Picture picture = gray_picture(200, 200);
    const Picture before = picture.clone();
    apply_watermark(picture, watermark);
    // The whole raster is compared byte by byte, so even a rounding change in one sample would
    // fail.
    EXPECT_EQ(std::memcmp(picture.pixels.data(), before.pixels.data(), before.pixels.size()), 0)
        << (watermark ? watermark->type + " " + watermark->value : "none");
  }
}

// For 150 x 150, s = 30, so the 30 x 30 mark covers 20..50 on both axes. At opacity 0 it adds no
// colour. Even so, covered samples become multiples of 257, which are exact 8-bit values, while
// uncovered ones keep 1000.
TEST_F(WatermarkFiles, WidePicturesEndOnEightBitStepsUnderTheWatermark) {
  const std::string mark = write_watermark(30, 30, 100);
  Picture picture = Picture::allocate(150, 150, PixelLayout::rgba16);
  for (auto& v : picture.samples<std::uint16_t>()) v = 1000;  // not a multiple of 257
  apply_watermark(picture, image_watermark(mark, "top-left", 0.0f));  // fully faded
  for (std::uint32_t y = 0; y < 150; ++y)
    for (std::uint32_t x = 0; x < 150; ++x) {
      const bool covered = x >= 20 && x < 50 && y >= 20 && y < 50;
      // Reads the red sample, the first of the four 16-bit samples in each pixel.
      const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(picture.row(y))[x * 4];
      ASSERT_EQ(v % 257 == 0, covered) << x << "," << y;
    }
}

}  // namespace
}  // namespace vantel::pipeline
