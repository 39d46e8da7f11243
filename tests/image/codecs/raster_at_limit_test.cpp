// BMP, TGA, Radiance HDR and QOI decode straight into the picture, so a raster that just fits the
// decoding limit decodes, although nothing else fits beside it, and one a row larger is refused.
// Each file is small: its pixels are runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/codecs/bmp_decoder.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/hdr_decoder.h"
#include "image/codecs/qoi_decoder.h"
#include "image/codecs/tga_decoder.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;

void put_u16_le(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32_le(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  put_u16_le(bytes, static_cast<std::uint16_t>(value));
  put_u16_le(bytes, static_cast<std::uint16_t>(value >> 16));
}

void put_u32_be(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// RLE8, two palette entries; one run of entry 1 at the bottom left, then the end of the bitmap,
// so every other pixel is entry 0.
std::vector<std::uint8_t> bmp_rle8(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = {'B', 'M'};
  put_u32_le(bytes, 0);
  put_u32_le(bytes, 0);
  put_u32_le(bytes, 14 + 40 + 8);
  for (std::uint32_t field : {40u, width, height}) put_u32_le(bytes, field);
  put_u16_le(bytes, 1);
  put_u16_le(bytes, 8);
  for (std::uint32_t field : {1u, 0u, 0u, 0u, 2u, 0u}) put_u32_le(bytes, field);
  bytes.insert(bytes.end(), {10, 20, 30, 0, 200, 150, 100, 0});  // BGR0: (30, 20, 10) and (100, 150, 200)
  bytes.insert(bytes.end(), {3, 1, 0, 1});
  return bytes;
}

// 32-bit run-length TGA, top-left origin: runs of 128 pixels of (R, G, B, A) = (1, 2, 3, 4).
std::vector<std::uint8_t> tga_rle32(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> bytes = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put_u16_le(bytes, width);
  put_u16_le(bytes, height);
  bytes.insert(bytes.end(), {32, 0x28});
  const std::uint64_t pixels = std::uint64_t{width} * height;
  for (std::uint64_t done = 0; done < pixels; done += 128) bytes.insert(bytes.end(), {0xFF, 3, 2, 1, 4});
  return bytes;
}

// Old-form run-length HDR: each scanline is one pixel and repeat markers for the rest.
std::vector<std::uint8_t> hdr_old_rle(std::uint32_t width, std::uint32_t height) {
  const std::string header = "#?RADIANCE\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  const std::uint32_t repeats = width - 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    bytes.insert(bytes.end(), {128, 64, 32, 129});
    for (std::uint32_t shift = 0; (repeats >> shift) != 0; shift += 8) {
      bytes.insert(bytes.end(), {1, 1, 1, static_cast<std::uint8_t>(repeats >> shift)});
    }
  }
  return bytes;
}

// RGBA QOI: one pixel (9, 8, 7, 6), then runs of 62.
std::vector<std::uint8_t> qoi_runs(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = {'q', 'o', 'i', 'f'};
  put_u32_be(bytes, width);
  put_u32_be(bytes, height);
  bytes.insert(bytes.end(), {4, 0, 0xFF, 9, 8, 7, 6});
  const std::uint64_t pixels = std::uint64_t{width} * height;
  for (std::uint64_t done = 1; done < pixels; done += 62) bytes.push_back(0xFD);
  bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return bytes;
}

void expect_last_pixel(const Picture& picture, const std::vector<std::uint8_t>& samples) {
  const std::size_t size = samples.size();
  ASSERT_EQ(std::memcmp(picture.pixels.data() + picture.pixels.size() - size, samples.data(), size), 0);
}

TEST(RasterAtTheLimit, BmpJustUnderDecodesAndOneRowMoreIsRefused) {
  // 16384 x 10922 rgb8 is 536838144 bytes, 32768 under the limit; one row more is over it.
  auto picture = decode_bytes(decode_bmp, bmp_rle8(16384, 10922));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->layout, PixelLayout::rgb8);
  EXPECT_EQ(std::memcmp(picture->row(10921), "\x64\x96\xC8", 3), 0);  // the run, bottom left
  expect_last_pixel(*picture, {30, 20, 10});                          // entry 0 everywhere else
  picture = {};
  EXPECT_FALSE(decode_bytes(decode_bmp, bmp_rle8(16384, 10923)).has_value());
}

TEST(RasterAtTheLimit, TgaOfExactlyTheLimitDecodesAndOneRowMoreIsRefused) {
  auto picture = decode_bytes(decode_tga, tga_rle32(16384, 8192));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->pixels.size(), DECODE_ALLOC_LIMIT);
  expect_last_pixel(*picture, {1, 2, 3, 4});
  picture = {};
  EXPECT_FALSE(decode_bytes(decode_tga, tga_rle32(16384, 8193)).has_value());
}

TEST(RasterAtTheLimit, HdrJustUnderDecodesAndOneRowMoreIsRefused) {
  // 32768 x 1365 rgb32f is 536739840 bytes; 1366 rows are over the limit.
  auto picture = decode_bytes(decode_hdr, hdr_old_rle(32768, 1365));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  const float* last = picture->samples<float>().data() + picture->samples<float>().size() - 3;
  EXPECT_EQ(last[0], 1.0f);
  EXPECT_EQ(last[1], 0.5f);
  EXPECT_EQ(last[2], 0.25f);
  picture = {};
  EXPECT_FALSE(decode_bytes(decode_hdr, hdr_old_rle(32768, 1366)).has_value());
}

TEST(RasterAtTheLimit, QoiOfExactlyTheLimitDecodesAndOneRowMoreIsRefused) {
  auto picture = decode_bytes(decode_qoi, qoi_runs(16384, 8192));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->pixels.size(), DECODE_ALLOC_LIMIT);
  expect_last_pixel(*picture, {9, 8, 7, 6});
  picture = {};
  EXPECT_FALSE(decode_bytes(decode_qoi, qoi_runs(16384, 8193)).has_value());
}

}  // namespace
}  // namespace vantel::image::codecs
