/*
 * Encodes pictures with encode_png into a MemoryByteSink and reads the result back with libpng
 * itself, so the checks do not lean on the project's own PNG decoder. decode_png feeds libpng from
 * memory through read_from_memory and returns the rows untransformed. stored_samples_big_endian
 * puts the picture's samples into the same byte order, and chunk_types lists the chunks written.
 * The tests cover every integer layout, refusal of empty and float pictures with nothing written,
 * a width past libpng's default limit, and a sink failure reaching the caller.
 */
#include "image/codecs/png_encoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "image/codecs/encoder_test_support.h"

namespace vantel::image::codecs {
namespace {

using testing::layout_name;
using testing::make_picture;
using testing::varied_colour;

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
  std::vector<std::uint8_t> samples;  // rows as stored: 16-bit samples most significant byte first
};

// Does not own the bytes; position is the next unread offset and only grows.
struct MemoryReader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t position = 0;
};

// libpng calls this for each read. Asking past the end raises png_error, which jumps back to
// decode_png's setjmp and makes it return false.
void read_from_memory(png_structp png, png_bytep out, png_size_t size) {
  auto& reader = *static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader.position + size > reader.bytes->size()) png_error(png, "truncated");
  std::memcpy(out, reader.bytes->data() + reader.position, size);
  reader.position += size;
}

// Decodes with libpng and no transformations, so the samples come back exactly as stored.
bool decode_png(const std::vector<std::uint8_t>& bytes, DecodedPng& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&bytes};
  // Every later libpng error, including a truncation reported by read_from_memory, lands here; the
  // structs are freed and the decode reports failure.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, &read_from_memory);
  // Raises libpng's width and height limits to the largest a PNG allows, so the
  // 1,000,001-pixel-wide picture can be read back.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.color_type = png_get_color_type(png, info);
  out.interlace = png_get_interlace_type(png, info);
  // With no transformations this is the stored row size; a 13-pixel rgb16 row, for example, is 13
  // * 3 * 2 = 78 bytes.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  out.samples.resize(row_bytes * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) png_read_row(png, out.samples.data() + y * row_bytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Walks the chunks after the 8-byte signature. Each chunk has a big-endian length, a 4-byte type,
// the data and a 4-byte CRC, so the next chunk starts 12 + length bytes on; IHDR's length of 13
// moves the walk from 8 to 33. The walk stops when fewer than 12 bytes remain.
std::vector<std::string> chunk_types(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> types;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                 std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    at += 12 + std::size_t{length};
  }
  return types;
}

// 8-bit samples are copied unchanged. 16-bit samples are split high byte first, as PNG stores
// them, so 0x1234 becomes 0x12, 0x34.
std::vector<std::uint8_t> stored_samples_big_endian(const Picture& picture) {
  if (bytes_per_sample(picture.layout) == 1) {
    return {picture.pixels.data(), picture.pixels.data() + picture.pixels.size()};
  }
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t v : picture.samples<std::uint16_t>()) {
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
  }
  return bytes;
}

TEST(PngEncoder, StoresEveryIntegerLayoutUnchanged) {
  struct Case {
    PixelLayout layout;
    int color_type;
    int bit_depth;
  };
  // Each integer layout with the PNG colour type and bit depth it must be stored as.
  const Case cases[] = {
      {PixelLayout::gray8, PNG_COLOR_TYPE_GRAY, 8},         {PixelLayout::gray_alpha8, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {PixelLayout::rgb8, PNG_COLOR_TYPE_RGB, 8},           {PixelLayout::rgba8, PNG_COLOR_TYPE_RGBA, 8},
      {PixelLayout::gray16, PNG_COLOR_TYPE_GRAY, 16},       {PixelLayout::gray_alpha16, PNG_COLOR_TYPE_GRAY_ALPHA, 16},
      {PixelLayout::rgb16, PNG_COLOR_TYPE_RGB, 16},         {PixelLayout::rgba16, PNG_COLOR_TYPE_RGBA, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(layout_name(c.layout));
    const Picture picture = make_picture(c.layout, 13, 7, varied_colour);
    MemoryByteSink sink;
    ASSERT_TRUE(encode_png(picture, sink).has_value());

    DecodedPng decoded;
    ASSERT_TRUE(decode_png(sink.bytes(), decoded));
    EXPECT_EQ(decoded.width, 13u);
    EXPECT_EQ(decoded.height, 7u);
    EXPECT_EQ(decoded.color_type, c.color_type);
    EXPECT_EQ(decoded.bit_depth, c.bit_depth);
    EXPECT_EQ(decoded.interlace, PNG_INTERLACE_NONE);
    // Equality with the untransformed rows shows the encoder wrote every sample without
    // conversion.
    EXPECT_EQ(decoded.samples, stored_samples_big_endian(picture));
    // Exactly these three chunks: the encoder adds no ancillary chunk.
    EXPECT_EQ(chunk_types(sink.bytes()), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  }
}

// Zero width or height, or a float layout, must fail before a single byte reaches the sink.
TEST(PngEncoder, RefusesEmptyAndFloatPicturesBeforeWriting) {
  struct Case {
    PixelLayout layout;
    std::uint32_t width;
    std::uint32_t height;
  };
  const Case cases[] = {{PixelLayout::gray8, 0, 5},
                        {PixelLayout::rgba16, 5, 0},
                        {PixelLayout::rgb32f, 3, 3},
                        {PixelLayout::rgba32f, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(layout_name(c.layout));
    const Picture picture = Picture::allocate(c.width, c.height, c.layout);
    MemoryByteSink sink;
    EXPECT_FALSE(encode_png(picture, sink).has_value());
    EXPECT_TRUE(sink.bytes().empty());
  }
}

TEST(PngEncoder, WritesPicturesWiderThanLibpngsDefaultLimit) {
  // One pixel wider than libpng's default width limit of 1,000,000.
  const Picture picture = make_picture(PixelLayout::gray8, 1'000'001, 1, varied_colour);
  MemoryByteSink sink;
  ASSERT_TRUE(encode_png(picture, sink).has_value());
  DecodedPng decoded;
  ASSERT_TRUE(decode_png(sink.bytes(), decoded));
  EXPECT_EQ(decoded.width, 1'000'001u);
  EXPECT_EQ(decoded.samples, stored_samples_big_endian(picture));
}

TEST(PngEncoder, ReportsTheSinksErrorWhenAWriteFails) {
  const Picture picture = make_picture(PixelLayout::rgb8, 64, 64, varied_colour);
  testing::FailingSink sink(100);
  const auto result = encode_png(picture, sink);
  ASSERT_FALSE(result.has_value());
  // The encoder must pass on the sink's own message rather than one of its own.
  EXPECT_EQ(result.error().message, "sink is full");
}

}  // namespace
}  // namespace vantel::image::codecs
