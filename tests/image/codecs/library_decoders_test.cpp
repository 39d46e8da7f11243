/*
 * Checks each library-backed decoder against small fixture files. Each FixtureCase names a file,
 * the decode function to run, and the size, layout and a few samples the picture must have. The
 * parameterized DecodesFixture test decodes the file's bytes and asserts success. It then checks
 * width, height and layout, checks that the pixel buffer is exactly raster_bytes long, and
 * compares every listed sample within the case's tolerance. Four instantiations group the cases by
 * format family, and rgb_pattern supplies the shared samples of the fixtures drawn with one RGB
 * formula.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "image/codecs/bmp_decoder.h"
#include "image/codecs/exr_decoder.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/gif_decoder.h"
#include "image/codecs/hdr_decoder.h"
#include "image/codecs/jpeg_decoder.h"
#include "image/codecs/png_decoder.h"
#include "image/codecs/qoi_decoder.h"
#include "image/codecs/tga_decoder.h"
#include "image/codecs/tiff_decoder.h"
#include "image/codecs/webp_decoder.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::DecodeFunction;
using testing::fixture_bytes;
using testing::sample_at;

// The fixtures follow the formulas of tests/fixtures/make_fixtures.py.
struct ExpectedSample {
  // Column and row of the pixel; every listed sample lies inside its case's width and height.
  std::uint32_t x, y;
  // Index into the layout's channels: 0 to 2 for colour, 3 for alpha in RGBA, 1 for alpha in
  // gray_alpha.
  int channel;
  // Kept as double so that 8-bit, 16-bit and float samples (HDR, EXR) share one field and one
  // EXPECT_NEAR.
  double value;
};

struct FixtureCase {
  std::string file;
  DecodeFunction decode;
  std::uint32_t width, height;
  PixelLayout layout;
  std::vector<ExpectedSample> samples;
  // At 0, EXPECT_NEAR demands exact equality; the Jpeg cases pass 4, so each of their samples may
  // be off by up to 4.
  double tolerance = 0;  // nonzero only for lossy formats
};

// gtest prints a failing parameter through this overload, so a failure names the fixture file
// instead of dumping the struct's bytes.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.file; }

class DecodesFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DecodesFixture, ToItsSizeLayoutAndPixels) {
  const FixtureCase& c = GetParam();
  auto picture = decode_bytes(c.decode, fixture_bytes(c.file));
  // ASSERT ends the case on failure, so the lines below never dereference an error; the streamed
  // text is the decoder's own message.
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, c.width);
  EXPECT_EQ(picture->height, c.height);
  // Asserted rather than expected, because the raster size check and sample_at both depend on the
  // layout.
  ASSERT_EQ(picture->layout, c.layout);
  // Once the buffer holds exactly the raster, every sample_at read below stays inside it.
  ASSERT_EQ(picture->pixels.size(), raster_bytes(c.width, c.height, c.layout));
  for (const ExpectedSample& s : c.samples) {
    EXPECT_NEAR(sample_at(*picture, s.x, s.y, s.channel), s.value, c.tolerance)
        << "pixel (" << s.x << ", " << s.y << ") channel " << s.channel;
  }
}

// Pixel (x, y) of the RGB fixtures is (50x, 100y, 255 - 50x); alpha is 30 + 30(x + y).
std::vector<ExpectedSample> rgb_pattern(bool with_alpha) {
  // Traced through the formula above: pixel (4, 2) is (200, 200, 255 - 200 = 55), and pixel (0, 0)
  // has blue 255.
  std::vector<ExpectedSample> samples = {{0, 0, 0, 0}, {0, 0, 2, 255}, {4, 2, 0, 200}, {4, 2, 1, 200},
                                         {4, 2, 2, 55}, {2, 1, 1, 100}};
  // Alpha is channel 3: at (0, 0) it is 30, and at (4, 2) it is 30 + 30 * 6 = 210.
  if (with_alpha) samples.insert(samples.end(), {{0, 0, 3, 30}, {4, 2, 3, 210}});
  return samples;
}

// For rgba16, channel 3 of (4, 2) is 4000 + 200 + 30 + 1 = 4231. In palette.png, pixel (3, 0)
// takes index 3, white, so red and blue are both 255.
INSTANTIATE_TEST_SUITE_P(
    Png, DecodesFixture,
    ::testing::Values(
        FixtureCase{"gray8.png", decode_png, 5, 3, PixelLayout::gray8, {{0, 0, 0, 0}, {4, 2, 0, 220}, {1, 1, 0, 60}}},
        FixtureCase{"gray8_interlaced.png", decode_png, 5, 3, PixelLayout::gray8,
                    {{0, 0, 0, 0}, {4, 2, 0, 220}, {1, 1, 0, 60}, {3, 0, 0, 150}}},
        FixtureCase{"gray16.png", decode_png, 5, 3, PixelLayout::gray16, {{0, 0, 0, 7}, {4, 2, 0, 42007}, {1, 2, 0, 12007}}},
        FixtureCase{"gray_alpha8.png", decode_png, 5, 3, PixelLayout::gray_alpha8,
                    {{4, 2, 0, 220}, {0, 0, 1, 30}, {4, 2, 1, 210}}},
        FixtureCase{"rgb8.png", decode_png, 5, 3, PixelLayout::rgb8, rgb_pattern(false)},
        FixtureCase{"rgba8.png", decode_png, 5, 3, PixelLayout::rgba8, rgb_pattern(true)},
        // Sample c of pixel (x, y) is 1000x + 100y + 10c + 1.
        FixtureCase{"rgba16.png", decode_png, 5, 3, PixelLayout::rgba16,
                    {{0, 0, 0, 1}, {4, 2, 3, 4231}, {3, 1, 2, 3121}}},
        // Palette index (x + y) % 4 into red, green, blue, white.
        FixtureCase{"palette.png", decode_png, 5, 3, PixelLayout::rgb8,
                    {{0, 0, 0, 255}, {1, 0, 1, 255}, {2, 0, 2, 255}, {3, 0, 0, 255}, {3, 0, 2, 255}}},
        FixtureCase{"palette_trns.png", decode_png, 5, 3, PixelLayout::rgba8,
                    {{0, 0, 3, 255}, {1, 0, 1, 255}, {1, 0, 3, 128}, {0, 1, 3, 128}}},
        // The default image of an APNG is its red first frame, not the blue second one.
        FixtureCase{"animated.apng", decode_png, 5, 3, PixelLayout::rgb8, {{2, 1, 0, 255}, {2, 1, 2, 0}}}));

// In flat.hdr, pixel (4, 2) has mantissas (160, 120, 200), which give 160 / 128 = 1.25, 120 / 128
// = 0.9375 and 200 / 128 = 1.5625.
INSTANTIATE_TEST_SUITE_P(
    BmpTgaHdr, DecodesFixture,
    ::testing::Values(FixtureCase{"rgb.bmp", decode_bmp, 5, 3, PixelLayout::rgb8, rgb_pattern(false)},
                      FixtureCase{"rgb.tga", decode_tga, 5, 3, PixelLayout::rgb8, rgb_pattern(false)},
                      FixtureCase{"rgba.tga", decode_tga, 5, 3, PixelLayout::rgba8, rgb_pattern(true)},
                      // RGBE mantissas (40x, 60y, 200) with exponent 129: each sample is mantissa / 128.
                      FixtureCase{"flat.hdr", decode_hdr, 5, 3, PixelLayout::rgb32f,
                                  {{0, 0, 0, 0.0}, {4, 2, 0, 1.25}, {4, 2, 1, 0.9375}, {1, 1, 2, 1.5625}}}));

// Four flat 8 x 8 blocks, so the lossy codec keeps each block's value closely.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, DecodesFixture,
    ::testing::Values(FixtureCase{"gray.jpg", decode_jpeg, 16, 16, PixelLayout::gray8,
                                  {{3, 3, 0, 20}, {11, 3, 0, 100}, {3, 11, 0, 180}, {11, 11, 0, 250}}, 4},
                      FixtureCase{"rgb.jpg", decode_jpeg, 16, 16, PixelLayout::rgb8,
                                  {{3, 3, 0, 200}, {3, 3, 1, 30}, {11, 3, 1, 200}, {3, 11, 2, 200}, {11, 11, 0, 128}},
                                  4},
                      // Adobe-style inverted CMYK (55, 155, 0, 0) is RGB (200, 100, 255).
                      FixtureCase{"cmyk.jpg", decode_jpeg, 16, 16, PixelLayout::rgb8,
                                  {{3, 3, 0, 200}, {3, 3, 1, 100}, {12, 12, 2, 255}}, 4}));

// In palette.gif, pixel (1, 0) takes index 1, green, so red is 0. Pixels (3, 0) and (2, 1) take
// index 3, white, so alpha is 0. In rgba.exr, pixel (4, 2) has A = 6 / 8 = 0.75 and R = 4 / 4 = 1.
INSTANTIATE_TEST_SUITE_P(
    Others, DecodesFixture,
    ::testing::Values(
        // Palette index (x + y) % 4 into red, green, blue, white; white is the transparent index.
        FixtureCase{"palette.gif", decode_gif, 5, 3, PixelLayout::rgba8,
                    {{0, 0, 0, 255}, {0, 0, 3, 255}, {1, 0, 1, 255}, {1, 0, 0, 0}, {3, 0, 3, 0}, {2, 1, 3, 0}}},
        FixtureCase{"rgb_lossless.webp", decode_webp, 5, 3, PixelLayout::rgb8, rgb_pattern(false)},
        FixtureCase{"rgba_lossless.webp", decode_webp, 5, 3, PixelLayout::rgba8, rgb_pattern(true)},
        FixtureCase{"rgb8.tif", decode_tiff, 5, 3, PixelLayout::rgb8, rgb_pattern(false)},
        FixtureCase{"palette.tif", decode_tiff, 5, 3, PixelLayout::rgb8,
                    {{0, 0, 0, 255}, {0, 0, 1, 0}, {1, 0, 1, 255}, {2, 0, 2, 255}, {3, 0, 0, 255}, {4, 2, 2, 255}, {4, 2, 0, 0}}},
        FixtureCase{"gray16.tif", decode_tiff, 5, 3, PixelLayout::gray16, {{0, 0, 0, 7}, {4, 2, 0, 42007}, {1, 2, 0, 12007}}},
        // R = x / 4, G = y / 2, B = 2, A = (x + y) / 8.
        FixtureCase{"rgb.exr", decode_exr, 5, 3, PixelLayout::rgb32f, {{0, 0, 0, 0}, {4, 2, 0, 1}, {3, 1, 1, 0.5}, {2, 2, 2, 2}}},
        FixtureCase{"rgba.exr", decode_exr, 5, 3, PixelLayout::rgba32f,
                    {{4, 2, 0, 1}, {3, 1, 1, 0.5}, {2, 2, 2, 2}, {0, 0, 3, 0}, {4, 2, 3, 0.75}}},
        FixtureCase{"rgb.qoi", decode_qoi, 5, 3, PixelLayout::rgb8, rgb_pattern(false)},
        FixtureCase{"rgba.qoi", decode_qoi, 5, 3, PixelLayout::rgba8, rgb_pattern(true)}));

}  // namespace
}  // namespace vantel::image::codecs
