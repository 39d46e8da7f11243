/*
 * Checks the ICO decoder. A table of committed icons with 1- to 32-bit bitmap entries and PNG
 * entries gives each file's expected size and known pixels. That table is reused for damaged
 * copies. Other tests patch single little-endian fields of a fixture in place with put_u16_le and
 * put_u32_le. Those tests cover a cursor read as an icon, a malformed directory or bitmap header
 * per case, and a budget that must hold both the file and the raster.
 */
#include "image/codecs/ico_decoder.h"

#include <gtest/gtest.h>

#include "image/codecs/own_decoder_fixtures.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::FixtureCase;
using testing::own_fixture;

// The 3 x 2 picture of the bitmap fixtures, with the AND mask setting pixel (0, 0) transparent.
std::vector<testing::KnownPixel> six_colours_with_clear_corner() {
  // Alpha is 0 at (0, 0) from the AND mask and 255 everywhere else, because these depths carry no
  // alpha of their own.
  return {{0, 0, {255, 0, 0, 0}}, {1, 0, {0, 255, 0, 255}}, {2, 0, {0, 0, 255, 255}},
          {0, 1, {255, 255, 255, 255}}, {1, 1, {0, 0, 0, 255}}, {2, 1, {128, 64, 32, 255}}};
}

// Each entry gives the fixture name, the expected width, height and layout, and some pixels with
// their expected RGBA samples.
const std::vector<FixtureCase> ICO_FIXTURES = {
    {"own_bmp1.ico", 3, 2, PixelLayout::rgba8,
     {{0, 0, {0, 0, 0, 255}}, {1, 0, {255, 255, 255, 255}}, {1, 1, {255, 255, 255, 255}}, {2, 1, {0, 0, 0, 0}}}},
    {"own_bmp4.ico", 3, 2, PixelLayout::rgba8, six_colours_with_clear_corner()},
    {"own_bmp8.ico", 3, 2, PixelLayout::rgba8, six_colours_with_clear_corner()},
    {"own_bmp24.ico", 3, 2, PixelLayout::rgba8, six_colours_with_clear_corner()},
    // Its own alpha wins over the mask, which also marks (0, 0).
    {"own_bmp32.ico", 3, 2, PixelLayout::rgba8,
     {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 128}}, {2, 0, {0, 0, 255, 0}}, {2, 1, {128, 64, 32, 3}}}},
    {"own_bmp32_mask_only.ico", 3, 2, PixelLayout::rgba8,
     {{0, 0, {255, 0, 0, 255}}, {1, 1, {0, 0, 0, 0}}, {2, 1, {128, 64, 32, 255}}}},
    // 4 x 4 first, then two 6 x 6 entries of 4 and 32 bits: the deeper of the largest wins.
    {"own_three_entries.ico", 6, 6, PixelLayout::rgba8, {{0, 0, {0, 0, 255, 255}}, {5, 5, {0, 0, 255, 255}}}},
    {"own_png_entry.ico", 16, 16, PixelLayout::rgba8,
     {{0, 0, {255, 0, 0, 0}}, {1, 0, {0, 0, 255, 255}}, {15, 15, {10, 20, 30, 40}}}},
    {"own_png_rgb_entry.ico", 2, 2, PixelLayout::rgba8, {{0, 0, {10, 200, 30, 255}}, {1, 1, {10, 200, 30, 255}}}},
    // 0x1234 reduces to (0x1234 + 128) / 257 = 18.
    {"own_png_gray16_entry.ico", 2, 1, PixelLayout::rgba8, {{0, 0, {18, 18, 18, 255}}, {1, 0, {255, 255, 255, 255}}}},
};

TEST(IcoDecoder, DecodesBitmapAndPngEntriesToRgba8) {
  for (const FixtureCase& fixture : ICO_FIXTURES) testing::expect_decodes_to(decode_ico, fixture);
}

// Writes the low byte first; the caller must keep at + 1 inside the vector, as operator[] does not
// check.
void put_u16_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Two 16-bit writes, low half at `at` and high half at at + 2.
void put_u32_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  put_u16_le(bytes, at, static_cast<std::uint16_t>(value));
  put_u16_le(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

TEST(IcoDecoder, ACursorFileReadsLikeAnIcon) {
  auto bytes = own_fixture("own_bmp24.ico");
  // Type 2 marks a cursor.
  put_u16_le(bytes, 2, 2);
  // Each 16-bit half is 1, so the hot spot is (1, 1), and the decoded pixel must match the icon's
  // all the same.
  put_u32_le(bytes, 10, 0x00010001);  // the hot spot takes the planes and depth fields
  auto picture = decode_bytes(decode_ico, bytes);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(testing::pixel_at(*picture, 2, 1), (std::vector<std::uint32_t>{128, 64, 32, 255}));
}

// Entry fields: size at 14 and offset at 18. Bitmap header fields: size at 22, width at 26, height
// at 30, depth at 36, compression at 38 and palette count at 54, which is 22 + 32.
TEST(IcoDecoder, RefusesMalformedDirectoriesAndBitmaps) {
  // Offsets: the directory header at 0, the one entry at 6, its bitmap header at 22.
  struct Patch {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
    int width;  // 2 or 4 bytes
  };
  const Patch patches[] = {
      {"reserved field set", 0, 1, 2},
      {"type 3", 2, 3, 2},
      {"no images", 4, 0, 2},
      {"more entries than the file holds", 4, 40, 2},
      {"entry size past the end", 14, 1000, 4},
      {"entry offset past the end", 18, 0xFFFFFFF0, 4},
      {"bitmap header size too small", 22, 12, 4},
      {"zero width", 26, 0, 4},
      {"top-down height", 30, 0xFFFFFFFC, 4},
      {"16 bits per pixel", 36, 16, 2},
      {"RLE compression", 38, 1, 4},
      {"palette larger than the depth allows", 54, 300, 4},
  };
  for (const Patch& patch : patches) {
    // A fresh copy for each patch, so each case has exactly one bad field.
    auto bytes = own_fixture("own_bmp8.ico");
    if (patch.width == 2) {
      put_u16_le(bytes, patch.offset, static_cast<std::uint16_t>(patch.value));
    } else {
      put_u32_le(bytes, patch.offset, patch.value);
    }
    EXPECT_FALSE(decode_bytes(decode_ico, bytes).has_value()) << patch.what;
  }
}

// The file size plus the raster is exactly enough and one byte less fails, so the decoder charges
// the whole file as well as the decoded picture.
TEST(IcoDecoder, ChargesTheFileAndTheRasterToTheBudget) {
  const auto bytes = own_fixture("own_bmp24.ico");
  const std::uint64_t needed = bytes.size() + raster_bytes(3, 2, PixelLayout::rgba8);
  EXPECT_TRUE(decode_bytes(decode_ico, bytes, needed).has_value());
  EXPECT_FALSE(decode_bytes(decode_ico, bytes, needed - 1).has_value());
}

TEST(IcoDecoder, DamagedCopiesFailCleanlyOrDecode) {
  for (const FixtureCase& fixture : ICO_FIXTURES) {
    // Names the fixture in any failure from the damaged copies.
    SCOPED_TRACE(fixture.name);
    const auto bytes = own_fixture(fixture.name);
    testing::expect_damage_handled(decode_ico, bytes, bytes.size());
  }
}

}  // namespace
}  // namespace vantel::image::codecs
