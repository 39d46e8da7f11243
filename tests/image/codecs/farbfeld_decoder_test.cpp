/*
 * Checks the farbfeld decoder against one committed fixture and against files built in memory.
 * Samples must come back in native order whether the picture is decoded whole or row by row. Wrong
 * magic, zero sides and rasters over the decoding limit must be refused. A budget exactly the
 * raster's size must be enough. farbfeld_header supplies the 16-byte start of every built file:
 * the 8-byte magic, then width and height as big-endian 32-bit values.
 */
#include "image/codecs/farbfeld_decoder.h"

#include <gtest/gtest.h>

#include "image/codecs/own_decoder_fixtures.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::own_fixture;

// A farbfeld header of this size, with no pixels after it.
std::vector<std::uint8_t> farbfeld_header(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = testing::bytes_of("farbfeld");
  for (std::uint32_t side : {width, height}) {
    // Most significant byte first, so a width of 97 is written as 00 00 00 61.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  return bytes;
}

// The fixture's 0x1234 and 0xABCD samples can only read back as listed if each big-endian pair is
// swapped into native order.
TEST(FarbfeldDecoder, DecodesBigEndianSamplesToNativeRgba16) {
  testing::expect_decodes_to(decode_farbfeld,
                             {"own_rgba.ff", 3, 2, PixelLayout::rgba16,
                              {{0, 0, {65535, 0, 0, 65535}},
                               {1, 0, {0, 0x1234, 0, 0x8000}},
                               {2, 0, {1, 2, 3, 0}},
                               {0, 1, {0xABCD, 0xABCD, 0xABCD, 0xFFFF}},
                               {2, 1, {7, 7, 7, 7}}}});
}

TEST(FarbfeldDecoder, LargeRastersDecodeAlikeWholeAndRowByRow) {
  // 600 KB: a picture kept whole is filled in reads of many rows, a receiver without that memory
  // one row at a time; every sample must arrive in native order either way.
  constexpr std::uint32_t width = 97, height = 800;
  // Every position and channel gets a distinct-looking value, so a shifted row, pixel or channel
  // shows up as a mismatch; for example x = 1, y = 0, channel 1 gives 677 + 16411 = 17088, wrapped
  // to 16 bits.
  const auto file_sample = [](std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
    return static_cast<std::uint16_t>(x * 677 + y * 31 + channel * 16411);
  };
  std::vector<std::uint8_t> bytes = farbfeld_header(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t channel = 0; channel < 4; ++channel) {
        // High byte first, as farbfeld stores samples.
        bytes.push_back(static_cast<std::uint8_t>(file_sample(x, y, channel) >> 8));
        bytes.push_back(static_cast<std::uint8_t>(file_sample(x, y, channel)));
      }
    }
  }
  for (const bool row_by_row : {false, true}) {
    SCOPED_TRACE(row_by_row ? "row by row" : "whole");
    auto picture = row_by_row ? testing::decode_bytes_row_by_row(decode_farbfeld, bytes)
                              : decode_bytes(decode_farbfeld, bytes);
    ASSERT_TRUE(picture.has_value()) << picture.error().message;
    // Mismatches are counted rather than asserted one by one, so a fault over all 97 x 800 x 4 =
    // 310400 samples fails in a single line.
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const auto samples = testing::pixel_at(*picture, x, y);
        for (std::uint32_t channel = 0; channel < 4; ++channel) mismatches += samples[channel] != file_sample(x, y, channel);
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
  // Dropping the last byte leaves the final sample half present, so the row-by-row path must fail
  // rather than return a picture.
  bytes.pop_back();
  EXPECT_FALSE(testing::decode_bytes_row_by_row(decode_farbfeld, bytes).has_value());
}

TEST(FarbfeldDecoder, RefusesWrongMagicAndEmptyPictures) {
  auto bytes = own_fixture("own_rgba.ff");
  bytes[0] = 'F';
  EXPECT_FALSE(decode_bytes(decode_farbfeld, bytes).has_value());
  // A side of zero is refused even though the header is otherwise well formed.
  EXPECT_FALSE(decode_bytes(decode_farbfeld, farbfeld_header(0, 5)).has_value());
  EXPECT_FALSE(decode_bytes(decode_farbfeld, farbfeld_header(5, 0)).has_value());
}

TEST(FarbfeldDecoder, RasterOverTheLimitFailsBeforeAnyPixelIsRead) {
  // 8192 x 8193 at 8 bytes a pixel is 65536 bytes over the limit; 8192 x 8192 is exactly on it.
  auto over = decode_bytes(decode_farbfeld, farbfeld_header(8192, 8193));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "decoding memory limit exceeded");
  auto far_over = decode_bytes(decode_farbfeld, farbfeld_header(16384, 8193));
  ASSERT_FALSE(far_over.has_value());
  EXPECT_EQ(far_over.error().message, "decoding memory limit exceeded");
  // The budget accepts this size, so the decoder goes on to read pixels, and a header with no
  // pixels then fails for lack of data rather than for memory.
  auto exact = decode_bytes(decode_farbfeld, farbfeld_header(8192, 8192));
  ASSERT_FALSE(exact.has_value());
  EXPECT_EQ(exact.error().message, "unexpected end of file");
}

// A budget of exactly the raster succeeds and one byte less fails, so nothing but the raster is
// charged.
TEST(FarbfeldDecoder, NeedsNoMemoryBeyondItsRaster) {
  const auto bytes = own_fixture("own_rgba.ff");
  const std::uint64_t raster = raster_bytes(3, 2, PixelLayout::rgba16);
  EXPECT_TRUE(decode_bytes(decode_farbfeld, bytes, raster).has_value());
  EXPECT_FALSE(decode_bytes(decode_farbfeld, bytes, raster - 1).has_value());
}

TEST(FarbfeldDecoder, DamagedCopiesFailCleanlyOrDecode) {
  const auto bytes = own_fixture("own_rgba.ff");
  testing::expect_damage_handled(decode_farbfeld, bytes, bytes.size());
}

}  // namespace
}  // namespace vantel::image::codecs
