// BMP, TGA, Radiance HDR and QOI decode straight into the picture, so a raster that just fits the
// decoding limit decodes, although nothing else fits beside it, and one a row larger is refused.
// Their limit is the budget they are given, so a budget of 1 MiB shows the same edge as the real
// 512 MiB one without filling half a gigabyte.
// OpenEXR needs room beside the raster for the file and the library's working memory, so its edge
// lies a little lower. Each file is small: its pixels are runs, or one flat row compressed.
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <half.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/codecs/bmp_decoder.h"
#include "image/codecs/exr_decoder.h"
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

// Collects what the OpenEXR library writes.
class MemoryOutput final : public Imf::OStream {
 public:
  MemoryOutput() : Imf::OStream("memory") {}

  void write(const char bytes[], int count) override {
    const std::size_t end = position_ + static_cast<std::size_t>(count);
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, bytes, static_cast<std::size_t>(count));
    position_ = end;
  }
  std::uint64_t tellp() override { return position_; }
  void seekp(std::uint64_t position) override { position_ = position; }

  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Scan-line OpenEXR, one half Y channel of 0.5 everywhere, ZIP-compressed 16 rows a chunk. Every
// row is written from the same buffer (a row stride of 0), so only one row is ever held.
std::vector<std::uint8_t> exr_flat_gray_zip(int width, int height) {
  Imf::Header header(width, height);
  header.compression() = Imf::ZIP_COMPRESSION;
  header.channels().insert("Y", Imf::Channel(Imf::HALF));
  std::vector<half> row(static_cast<std::size_t>(width), half(0.5f));
  Imf::FrameBuffer frame;
  frame.insert("Y", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(row.data()), sizeof(half), 0));
  MemoryOutput output;
  {
    Imf::OutputFile file(output, header);
    file.setFrameBuffer(frame);
    file.writePixels(height);
  }
  return output.take();
}

void expect_last_pixel(const Picture& picture, const std::vector<std::uint8_t>& samples) {
  const std::size_t size = samples.size();
  ASSERT_EQ(std::memcmp(picture.pixels.data() + picture.pixels.size() - size, samples.data(), size), 0);
}

// The budget the own decoders are given below.
constexpr std::uint64_t SMALL_LIMIT = 1 << 20;

TEST(RasterAtTheLimit, BmpJustUnderDecodesAndOneRowMoreIsRefused) {
  // 512 x 682 rgb8 is 1047552 bytes, 1024 under the limit; one row more is over it.
  auto picture = decode_bytes(decode_bmp, bmp_rle8(512, 682), SMALL_LIMIT);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->layout, PixelLayout::rgb8);
  EXPECT_EQ(std::memcmp(picture->row(681), "\x64\x96\xC8", 3), 0);  // the run, bottom left
  expect_last_pixel(*picture, {30, 20, 10});                       // entry 0 everywhere else
  EXPECT_FALSE(decode_bytes(decode_bmp, bmp_rle8(512, 683), SMALL_LIMIT).has_value());
}

TEST(RasterAtTheLimit, TgaOfExactlyTheLimitDecodesAndOneRowMoreIsRefused) {
  auto picture = decode_bytes(decode_tga, tga_rle32(512, 512), SMALL_LIMIT);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->pixels.size(), SMALL_LIMIT);
  expect_last_pixel(*picture, {1, 2, 3, 4});
  EXPECT_FALSE(decode_bytes(decode_tga, tga_rle32(512, 513), SMALL_LIMIT).has_value());
}

TEST(RasterAtTheLimit, HdrJustUnderDecodesAndOneRowMoreIsRefused) {
  // 256 x 341 rgb32f is 1047552 bytes; 342 rows are over the limit.
  auto picture = decode_bytes(decode_hdr, hdr_old_rle(256, 341), SMALL_LIMIT);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  const float* last = picture->samples<float>().data() + picture->samples<float>().size() - 3;
  EXPECT_EQ(last[0], 1.0f);
  EXPECT_EQ(last[1], 0.5f);
  EXPECT_EQ(last[2], 0.25f);
  EXPECT_FALSE(decode_bytes(decode_hdr, hdr_old_rle(256, 342), SMALL_LIMIT).has_value());
}

TEST(RasterAtTheLimit, QoiOfExactlyTheLimitDecodesAndOneRowMoreIsRefused) {
  auto picture = decode_bytes(decode_qoi, qoi_runs(512, 512), SMALL_LIMIT);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->pixels.size(), SMALL_LIMIT);
  expect_last_pixel(*picture, {9, 8, 7, 6});
  EXPECT_FALSE(decode_bytes(decode_qoi, qoi_runs(512, 513), SMALL_LIMIT).has_value());
}

TEST(RasterAtTheLimit, ExrDecodesUpToItsWorkingMemoryBelowTheLimitAndOneRowMoreIsRefused) {
  // Gray decodes as rgb32f, 196608 bytes a row at this width; 2730 rows would fit the limit. But
  // beside the raster the decoder reserves the file (about 95 KB) and its estimate of the
  // library's working memory: 8 bytes for each of the 171 chunk offsets and three times one
  // chunk's stored pixels, 16384 x 16 x 2 bytes x 3 = 1572864. 2722 rows leave 1703936 bytes for
  // all that; 2723 rows leave 1507328, less than the chunk buffers alone, although the raster fits.
  ASSERT_LT(raster_bytes(16384, 2723, PixelLayout::rgb32f), DECODE_ALLOC_LIMIT);
  auto picture = decode_bytes(decode_exr, exr_flat_gray_zip(16384, 2722));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->layout, PixelLayout::rgb32f);
  EXPECT_EQ(picture->height, 2722u);
  const float* last = picture->samples<float>().data() + picture->samples<float>().size() - 3;
  EXPECT_EQ(last[0], 0.5f);
  EXPECT_EQ(last[1], 0.5f);
  EXPECT_EQ(last[2], 0.5f);
  picture = {};
  picture = decode_bytes(decode_exr, exr_flat_gray_zip(16384, 2723));
  ASSERT_FALSE(picture.has_value());
  EXPECT_EQ(picture.error().message, "decoding memory limit exceeded");
}

}  // namespace
}  // namespace vantel::image::codecs
