// The variants that common writers produce beyond the basic forms: floating-point and 12-bit
// TIFF, TIFF in several strips, tiles or planes and in min-is-white gray, OpenEXR in luminance/chroma form, DDS with the DX10 header extension. The fixtures come
// from tests/fixtures/make_variant_fixtures.py, whose pixel formulas the expected values follow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/codecs/dds_decoder.h"
#include "image/codecs/exr_decoder.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/tiff_decoder.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::DecodeFunction;
using testing::fixture_bytes;
using testing::sample_at;

struct ExpectedPixel {
  std::uint32_t x, y;
  std::vector<double> channels;
};

struct VariantCase {
  std::string file;
  DecodeFunction decode;
  std::uint32_t width, height;
  PixelLayout layout;
  std::vector<ExpectedPixel> pixels;
  double tolerance = 0;
};

void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.file; }

class DecodesLibraryVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(DecodesLibraryVariant, ToItsLayoutAndPixels) {
  const VariantCase& c = GetParam();
  auto picture = decode_bytes(c.decode, fixture_bytes("variants/" + c.file));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, c.width);
  EXPECT_EQ(picture->height, c.height);
  ASSERT_EQ(picture->layout, c.layout);
  for (const ExpectedPixel& pixel : c.pixels) {
    ASSERT_EQ(pixel.channels.size(), static_cast<std::size_t>(channel_count(c.layout)));
    for (int channel = 0; channel < channel_count(c.layout); ++channel) {
      EXPECT_NEAR(sample_at(*picture, pixel.x, pixel.y, channel), pixel.channels[channel], c.tolerance)
          << "pixel (" << pixel.x << ", " << pixel.y << ") channel " << channel;
    }
  }
}

// Gray float g(x, y) = x / 4 + y / 2 - 0.25, spread over R, G and B; below 0 and above 1 kept.
INSTANTIATE_TEST_SUITE_P(
    FloatTiff, DecodesLibraryVariant,
    ::testing::Values(
        VariantCase{"float32_gray.tif", decode_tiff, 5, 3, PixelLayout::rgb32f,
                    {{0, 0, {-0.25, -0.25, -0.25}}, {4, 2, {1.75, 1.75, 1.75}}, {1, 1, {0.5, 0.5, 0.5}}}},
        VariantCase{"float32_gray_alpha.tif", decode_tiff, 5, 3, PixelLayout::rgba32f,
                    {{1, 1, {0.5, 0.5, 0.5, 0.25}}, {4, 2, {1.75, 1.75, 1.75, 0.75}}}},
        // (x / 4, y / 2, 1.5) and alpha (x + y) / 8.
        VariantCase{"float16_rgb.tif", decode_tiff, 5, 3, PixelLayout::rgb32f,
                    {{0, 0, {0, 0, 1.5}}, {4, 2, {1, 1, 1.5}}, {3, 1, {0.75, 0.5, 1.5}}}},
        VariantCase{"float64_rgba.tif", decode_tiff, 5, 3, PixelLayout::rgba32f,
                    {{0, 0, {0, 0, 1.5, 0}}, {4, 2, {1, 1, 1.5, 0.75}}, {3, 1, {0.75, 0.5, 1.5, 0.5}}}}));

// 12-bit gray 1000x + 40y (4095 at the last pixel) widened to 16 bits: v * 65535 / 4095 rounded.
INSTANTIATE_TEST_SUITE_P(
    TwelveBitTiff, DecodesLibraryVariant,
    ::testing::Values(VariantCase{"gray12.tif", decode_tiff, 5, 3, PixelLayout::gray16,
                                  {{0, 0, {0}}, {1, 0, {16004}}, {2, 1, {32647}}, {4, 2, {65535}}, {4, 1, {64655}}}}));

// Min-is-white gray is turned over in every strip, the short last one too; alpha stays as stored.
// Stored gray8 30x + 20y; gray16 10000x + 1000y + 7 with alpha 65535 - 1000x - 100y. Tiles:
// (12x, 14y, 255 - 12x) over 2 x 2 tiles of 16, the right and bottom ones partly outside the
// picture. Planes: (50x, 100y, 255 - 50x) one plane after the other.
INSTANTIATE_TEST_SUITE_P(
    TiffStorage, DecodesLibraryVariant,
    ::testing::Values(
        VariantCase{"gray8_miniswhite_strips.tif", decode_tiff, 5, 7, PixelLayout::gray8,
                    {{0, 0, {255}}, {4, 2, {95}}, {2, 3, {135}}, {1, 6, {105}}, {4, 6, {15}}}},
        VariantCase{"gray_alpha16_miniswhite_strips.tif", decode_tiff, 5, 7, PixelLayout::gray_alpha16,
                    {{0, 0, {65528, 65535}}, {3, 2, {33528, 62335}}, {1, 5, {50528, 64035}}, {4, 6, {19528, 60935}}}},
        VariantCase{"rgb8_tiled.tif", decode_tiff, 20, 18, PixelLayout::rgb8,
                    {{0, 0, {0, 0, 255}}, {4, 2, {48, 28, 207}}, {16, 0, {192, 0, 63}}, {15, 16, {180, 224, 75}},
                     {19, 17, {228, 238, 27}}}},
        VariantCase{"rgb8_planar.tif", decode_tiff, 5, 3, PixelLayout::rgb8,
                    {{0, 0, {0, 0, 255}}, {3, 1, {150, 100, 105}}, {4, 2, {200, 200, 55}}}}));

// Y = (x + 1) / 8 + y / 4 with constant chroma RY = 0.5, BY = -0.25: R = 1.5 Y, B = 0.75 Y, and G
// what the Rec. 709 luminance weights leave, 0.876573 Y. Samples pass through half precision.
std::vector<double> luminance_chroma_rgb(double y) { return {1.5 * y, 0.876573 * y, 0.75 * y}; }

INSTANTIATE_TEST_SUITE_P(
    LuminanceChromaExr, DecodesLibraryVariant,
    ::testing::Values(VariantCase{"luminance_chroma.exr", decode_exr, 6, 4, PixelLayout::rgb32f,
                                  {{0, 0, luminance_chroma_rgb(0.125)},
                                   {2, 1, luminance_chroma_rgb(0.625)},
                                   {5, 3, luminance_chroma_rgb(1.5)}},
                                  0.01}));

// Each DX10 file holds the pixels of a legacy fixture under a rewritten header.
TEST(DdsDx10, DecodesLikeItsLegacyTwin) {
  const std::pair<const char*, const char*> twins[] = {
      {"dx10_bc1.dds", "own/own_dxt1.dds"},        {"dx10_bc1_srgb.dds", "own/own_dxt1.dds"},
      {"dx10_bc2.dds", "own/own_dxt3.dds"},        {"dx10_bc3_srgb.dds", "own/own_dxt5.dds"},
      {"dx10_bgra8.dds", "own/own_bgra32.dds"},    {"dx10_rgba8_srgb.dds", "own/own_bgra32.dds"},
  };
  for (const auto& [dx10, legacy] : twins) {
    SCOPED_TRACE(dx10);
    auto expected = decode_bytes(decode_dds, fixture_bytes(legacy));
    auto decoded = decode_bytes(decode_dds, fixture_bytes(std::string("variants/") + dx10));
    ASSERT_TRUE(expected.has_value()) << expected.error().message;
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(decoded->layout, PixelLayout::rgba8);
    ASSERT_EQ(decoded->layout, expected->layout);
    ASSERT_EQ(decoded->width, expected->width);
    ASSERT_EQ(decoded->height, expected->height);
    EXPECT_EQ(std::memcmp(decoded->pixels.data(), expected->pixels.data(), expected->pixels.size()), 0);
  }
}

TEST(DdsDx10, RefusesOtherFormatsAndAShortExtension) {
  auto bc7 = fixture_bytes("variants/dx10_bc1.dds");
  bc7[128] = 98;  // BC7
  EXPECT_FALSE(decode_bytes(decode_dds, bc7).has_value());
  auto short_extension = fixture_bytes("variants/dx10_bc1.dds");
  short_extension.resize(140);
  EXPECT_FALSE(decode_bytes(decode_dds, short_extension).has_value());
}

}  // namespace
}  // namespace vantel::image::codecs
