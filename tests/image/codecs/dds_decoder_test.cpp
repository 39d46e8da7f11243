/*
 * Tests the DDS decoder against small fixtures and against headers patched in place with
 * put_u32_le. Legacy DXT1/3/5 block files and 32- and 24-bit uncompressed files are checked at
 * sampled pixels. Other tests refuse corrupted header fields, and a wide row of blocks or pixels
 * must decode the same across read chunks. A raster over the limit must be refused from the header
 * alone, the budget must not be exceeded, and damaged copies must be handled.
 */
#include "image/codecs/dds_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/codecs/own_decoder_fixtures.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::FixtureCase;
using testing::own_fixture;

// The 24-bit fixture decodes to rgb8 with no alpha channel; the other four decode to rgba8.
const std::vector<FixtureCase> DDS_FIXTURES = {
    // 6 x 5: the right and bottom blocks are clipped. The top-right block is in DXT1's
    // three-colour mode, whose fourth index is transparent black.
    {"own_dxt1.dds", 6, 5, PixelLayout::rgba8,
     {{0, 0, {255, 0, 0, 255}},
      {1, 0, {0, 0, 255, 255}},
      {3, 3, {255, 0, 0, 255}},
      {4, 0, {0, 0, 0, 0}},
      {5, 0, {255, 255, 255, 255}},
      {4, 3, {255, 255, 255, 255}},
      {0, 4, {0, 255, 0, 255}},
      {5, 4, {255, 255, 255, 255}}}},
    {"own_dxt3.dds", 4, 4, PixelLayout::rgba8,
     {{0, 0, {0, 255, 0, 0}}, {1, 0, {0, 255, 0, 255}}, {2, 0, {0, 255, 0, 0x88}}, {3, 3, {0, 255, 0, 0x88}}}},
    {"own_dxt5.dds", 8, 4, PixelLayout::rgba8,
     {{0, 0, {255, 0, 0, 0}}, {1, 0, {255, 0, 0, 255}}, {4, 0, {0, 0, 255, 128}}, {7, 3, {0, 0, 255, 128}}}},
    {"own_bgra32.dds", 3, 2, PixelLayout::rgba8,
     {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 215}}, {2, 1, {128, 64, 32, 55}}}},
    {"own_rgb24.dds", 3, 2, PixelLayout::rgb8, {{1, 0, {0, 255, 0}}, {0, 1, {255, 255, 255}}, {2, 1, {128, 64, 32}}}},
};

TEST(DdsDecoder, DecodesBlockAndUncompressedFormats) {
  for (const FixtureCase& fixture : DDS_FIXTURES) testing::expect_decodes_to(decode_dds, fixture);
}

// Stores value little-endian at offset at, with no bounds check, so at + 4 must not exceed the
// size; for example, 2051 (0x803) becomes 03 08 00 00.
void put_u32_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(DdsDecoder, RefusesHeadersItCannotDecode) {
  struct Patch {
    const char* what;
    const char* fixture;
    std::size_t offset;
    std::uint32_t value;
  };
  // Each patch goes onto a fresh copy of its fixture, so every decode sees exactly one changed
  // field.
  const Patch patches[] = {
      {"wrong magic", "own_dxt1.dds", 0, 0x20534444 ^ 0x20},
      {"header size", "own_dxt1.dds", 4, 100},
      {"pixel format size", "own_dxt1.dds", 76, 24},
      {"zero height", "own_dxt1.dds", 12, 0},
      {"zero width", "own_dxt1.dds", 16, 0},
      {"DX10 extension naming a format not read", "own_dxt1.dds", 84, 0x30315844},
      {"premultiplied DXT2", "own_dxt1.dds", 84, 0x32545844},
      {"16-bit pixels", "own_bgra32.dds", 88, 16},
      {"mask not on a byte", "own_bgra32.dds", 92, 0x00FF0F00},
      {"mask outside a 24-bit pixel", "own_rgb24.dds", 92, 0xFF000000},
      {"neither block nor RGB", "own_rgb24.dds", 80, 0x20000},
  };
  for (const Patch& patch : patches) {
    auto bytes = own_fixture(patch.fixture);
    put_u32_le(bytes, patch.offset, patch.value);
    EXPECT_FALSE(decode_bytes(decode_dds, bytes).has_value()) << patch.what;
  }
}

TEST(DdsDecoder, WideSurfacesDecodeAcrossReadChunks) {
  // 2051 pixels: 513 DXT1 blocks in the row, one more than a read chunk holds, the last clipped
  // to 3 columns. Block i is a solid red of 5-bit level i % 32.
  auto dxt1 = own_fixture("own_dxt1.dds");
  // Keeps only the 128-byte magic and header; the pixel data is appended below.
  dxt1.resize(128);
  put_u32_le(dxt1, 16, 2051);
  // A height of 4 leaves one row of blocks, so pixel row 3 is the last row of every block.
  put_u32_le(dxt1, 12, 4);
  for (std::uint32_t block = 0; block < 513; ++block) {
    // Only colour0's 5-bit red field is set; colour1 and all indices are zero, so every pixel
    // takes colour0. Block 0 has colour0 equal to colour1, which is three-colour mode, but index 0
    // still gives colour0 there.
    const std::uint16_t red = static_cast<std::uint16_t>((block % 32) << 11);
    const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(red >> 8), 0, 0, 0, 0, 0, 0};
    dxt1.insert(dxt1.end(), bytes, bytes + 8);
  }
  auto blocks = decode_bytes(decode_dds, dxt1);
  ASSERT_TRUE(blocks.has_value()) << blocks.error().message;
  std::size_t mismatches = 0;
  for (std::uint32_t x = 0; x < 2051; ++x) {
    // The expected red widens the 5-bit level by copying its top bits into the low ones: level 31
    // gives 248 | 7 = 255, and level 1 gives 8.
    const std::uint32_t level = (x / 4) % 32;
    const std::uint32_t red = (level << 3) | (level >> 2);
    mismatches += testing::pixel_at(*blocks, x, 3) != std::vector<std::uint32_t>{red, 0, 0, 255};
  }
  EXPECT_EQ(mismatches, 0u);

  // 1500 24-bit pixels: more than one chunk of whole pixels.
  auto rgb = own_fixture("own_rgb24.dds");
  rgb.resize(128);
  put_u32_le(rgb, 16, 1500);
  put_u32_le(rgb, 12, 1);
  for (std::uint32_t x = 0; x < 1500; ++x) {
    // Bytes are stored blue, green, red, so x = 300 is written 44, 1, 7 and decodes to (7, 1, 44).
    const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 7};
    rgb.insert(rgb.end(), bgr, bgr + 3);
  }
  auto pixels = decode_bytes(decode_dds, rgb);
  ASSERT_TRUE(pixels.has_value()) << pixels.error().message;
  mismatches = 0;
  for (std::uint32_t x = 0; x < 1500; ++x) {
    mismatches += testing::pixel_at(*pixels, x, 0) != std::vector<std::uint32_t>{7, (x >> 8) & 255, x & 255};
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(DdsDecoder, RasterOverTheLimitFailsBeforeAnyBlockIsRead) {
  auto bytes = own_fixture("own_dxt1.dds");
  bytes.resize(128);
  // A 16384 x 8192 rgba8 raster is 2^29 bytes, so 8193 rows go one row over the limit. That is
  // refused from the header alone, while 8192 passes the budget and then fails only on the missing
  // blocks.
  put_u32_le(bytes, 16, 16384);
  put_u32_le(bytes, 12, 8193);
  auto over = decode_bytes(decode_dds, bytes);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "decoding memory limit exceeded");
  put_u32_le(bytes, 12, 8192);
  auto exact = decode_bytes(decode_dds, bytes);
  ASSERT_FALSE(exact.has_value());
  EXPECT_EQ(exact.error().message, "unexpected end of file");
}

// A budget of exactly the raster size must succeed and one byte less must fail, so the decoder
// draws nothing from the budget beyond the raster.
TEST(DdsDecoder, NeedsNoMemoryBeyondItsRaster) {
  for (const FixtureCase& fixture : DDS_FIXTURES) {
    SCOPED_TRACE(fixture.name);
    const auto bytes = own_fixture(fixture.name);
    const std::uint64_t raster = raster_bytes(fixture.width, fixture.height, fixture.layout);
    EXPECT_TRUE(decode_bytes(decode_dds, bytes, raster).has_value());
    EXPECT_FALSE(decode_bytes(decode_dds, bytes, raster - 1).has_value());
  }
}

TEST(DdsDecoder, DamagedCopiesFailCleanlyOrDecode) {
  for (const FixtureCase& fixture : DDS_FIXTURES) {
    SCOPED_TRACE(fixture.name);
    const auto bytes = own_fixture(fixture.name);
    testing::expect_damage_handled(decode_dds, bytes, bytes.size());
  }
}

}  // namespace
}  // namespace vantel::image::codecs
