/*
 * Checks the JPEG encoder by decoding what it writes with libjpeg. decode_jpeg first copies header
 * facts into a DecodedJpeg: the JFIF and progressive flags, the restart interval, component ids,
 * sampling factors, quantisation tables and whether a second Huffman table pair exists. It then
 * decodes the pixels in a chosen colour space. The tests check each of these. Colour must survive
 * quality 100 within two steps with alpha dropped, and YCbCr values must match hand-worked
 * results. Tables must scale with quality, out-of-range sides must be refused before any byte is
 * written, and a failing sink's error must be passed on.
 */
#include "image/codecs/jpeg_encoder.h"

#include <gtest/gtest.h>

// jpeglib.h relies on size_t and FILE being declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <optional>
#include <string>
#include <vector>

#include "image/codecs/encoder_test_support.h"

namespace vantel::image::codecs {
namespace {

using testing::ALL_LAYOUTS;
using testing::layout_name;
using testing::make_picture;
using testing::Rgba8;
using testing::varied_colour;

using QuantTable = std::array<std::uint16_t, 64>;

struct DecodedJpeg {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool jfif = false;
  bool progressive = false;
  unsigned restart_interval = 0;
  std::vector<int> component_ids;
  // For example, full resolution (1 x 1) is stored as 11.
  std::vector<int> sampling;  // h * 10 + v per component
  std::vector<int> quant_table_numbers;
  // Slots 0 and 1; a slot stays empty when the stream defines no such table.
  std::optional<QuantTable> quant_tables[2];
  bool second_huffman_tables = false;
  std::vector<std::uint8_t> pixels;  // in the colour space asked for
};

// The error manager comes first, so the pointer libjpeg holds in cinfo.err also addresses the
// whole struct, and error_exit can cast back to reach the jump buffer.
struct DecodeErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Decodes with libjpeg; `out_space` JCS_YCbCr returns the stored samples without colour conversion.
bool decode_jpeg(const std::vector<std::uint8_t>& bytes, J_COLOR_SPACE out_space, DecodedJpeg& out) {
  jpeg_decompress_struct cinfo{};
  DecodeErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  // libjpeg's default error_exit ends the process; this one jumps back to the setjmp below
  // instead.
  errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeErrorManager*>(c->err)->jump, 1); };
  // setjmp returns non-zero only when error_exit has jumped; the decoder is then destroyed and the
  // call reports failure.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  out.width = cinfo.image_width;
  out.height = cinfo.image_height;
  out.jfif = cinfo.saw_JFIF_marker;
  out.progressive = cinfo.progressive_mode;
  out.restart_interval = cinfo.restart_interval;
  for (int c = 0; c < cinfo.num_components; ++c) {
    out.component_ids.push_back(cinfo.comp_info[c].component_id);
    out.sampling.push_back(cinfo.comp_info[c].h_samp_factor * 10 + cinfo.comp_info[c].v_samp_factor);
    out.quant_table_numbers.push_back(cinfo.comp_info[c].quant_tbl_no);
  }
  for (int t = 0; t < 2; ++t) {
    if (cinfo.quant_tbl_ptrs[t] == nullptr) continue;
    QuantTable table;
    std::copy(std::begin(cinfo.quant_tbl_ptrs[t]->quantval), std::end(cinfo.quant_tbl_ptrs[t]->quantval), table.begin());
    out.quant_tables[t] = table;
  }
  out.second_huffman_tables = cinfo.dc_huff_tbl_ptrs[1] != nullptr || cinfo.ac_huff_tbl_ptrs[1] != nullptr;
  // A one-component stream is always read as gray; JCS_YCbCr as the output space skips libjpeg's
  // colour conversion, so the stored samples come back.
  cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : out_space;
  // The accurate integer inverse DCT, so the decoded values do not depend on a faster approximate
  // transform.
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  // Bytes per output row; for example, a 20 x 12 RGB picture gives 60 bytes a row and 720 in all.
  const std::size_t row_bytes = std::size_t{cinfo.output_width} * std::size_t(cinfo.output_components);
  out.pixels.resize(row_bytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.pixels.data() + cinfo.output_scanline * row_bytes;
    // One scanline per call, written straight into its row of out.pixels.
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool has_marker(const std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
  // Looks for 0xFF followed by the marker byte at every position in the stream, not only at
  // segment starts.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xff && bytes[i + 1] == marker) return true;
  }
  return false;
}

// Each 8 x 8 block of one colour, so that at quality 100 the block survives the transform whole.
// Includes fully transparent pixels in colours that are not black.
Rgba8 block_colour(std::uint32_t x, std::uint32_t y) {
  static constexpr Rgba8 COLOURS[] = {{200, 30, 40, 0}, {10, 220, 90, 255}, {250, 250, 5, 128},
                                      {0, 0, 0, 0},     {90, 60, 250, 255}, {173, 58, 252, 17}};
  // Over 24 x 16 the blocks take indices 0, 1, 2 in the top row and 3, 4, 5 in the second, so each
  // colour appears once; for example x = 8, y = 8 gives 1 + 3 = 4.
  return COLOURS[(x / 8 + 3 * (y / 8)) % 6];
}

TEST(JpegEncoder, WritesOneComponentForGrayAndThreeFullResolutionComponentsForColour) {
  for (PixelLayout layout : ALL_LAYOUTS) {
    SCOPED_TRACE(layout_name(layout));
    const Picture picture = make_picture(layout, 20, 12, varied_colour);
    MemoryByteSink sink;
    ASSERT_TRUE(encode_jpeg(picture, 90, sink).has_value());
    DecodedJpeg decoded;
    ASSERT_TRUE(decode_jpeg(sink.bytes(), JCS_RGB, decoded));
    EXPECT_EQ(decoded.width, 20u);
    EXPECT_EQ(decoded.height, 12u);
    EXPECT_TRUE(decoded.jfif);
    EXPECT_FALSE(decoded.progressive);
    // 0xC0 is the baseline sequential frame marker and 0xDD the restart-interval marker.
    EXPECT_TRUE(has_marker(sink.bytes(), 0xc0));  // baseline sequential frame
    EXPECT_FALSE(has_marker(sink.bytes(), 0xdd));  // no restart interval
    EXPECT_EQ(decoded.restart_interval, 0u);
    if (is_gray(layout)) {
      EXPECT_EQ(decoded.component_ids, (std::vector<int>{1}));
      EXPECT_EQ(decoded.sampling, (std::vector<int>{11}));
      EXPECT_EQ(decoded.quant_table_numbers, (std::vector<int>{0}));
      EXPECT_FALSE(decoded.quant_tables[1].has_value());
      EXPECT_FALSE(decoded.second_huffman_tables);
    } else {
      EXPECT_EQ(decoded.component_ids, (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(decoded.sampling, (std::vector<int>{11, 11, 11}));
      // Luminance uses table 0, and both chroma components share table 1.
      EXPECT_EQ(decoded.quant_table_numbers, (std::vector<int>{0, 1, 1}));
      EXPECT_TRUE(decoded.second_huffman_tables);
    }
  }
}

TEST(JpegEncoder, KeepsStoredColourAndDropsAlphaInEveryLayout) {
  constexpr std::uint32_t WIDTH = 24;
  constexpr std::uint32_t HEIGHT = 16;
  // A round trip through the transform and the decoder's colour conversion costs a step or two.
  constexpr int TOLERANCE = 2;
  for (PixelLayout layout : ALL_LAYOUTS) {
    SCOPED_TRACE(layout_name(layout));
    const Picture picture = make_picture(layout, WIDTH, HEIGHT, block_colour);
    MemoryByteSink sink;
    ASSERT_TRUE(encode_jpeg(picture, 100, sink).has_value());
    DecodedJpeg decoded;
    ASSERT_TRUE(decode_jpeg(sink.bytes(), JCS_RGB, decoded));
    // Gray layouts decode to one channel, and only the first channel of the wanted colour is
    // compared.
    const int channels = is_gray(layout) ? 1 : 3;
    ASSERT_EQ(decoded.pixels.size(), std::size_t{WIDTH} * HEIGHT * channels);
    int worst = 0;
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
      for (std::uint32_t x = 0; x < WIDTH; ++x) {
        const Rgba8 want = block_colour(x, y);
        for (int c = 0; c < channels; ++c) {
          const int got = decoded.pixels[(std::size_t{y} * WIDTH + x) * channels + c];
          // The largest difference over every pixel and channel, including the transparent ones,
          // whose colour must be kept even though their alpha is dropped.
          worst = std::max(worst, std::abs(got - int(want[c])));
        }
      }
    }
    EXPECT_LE(worst, TOLERANCE);
  }
}

TEST(JpegEncoder, ConvertsToYCbCrByTheFixedPointEquations) {
  struct Case {
    Rgba8 rgb;
    std::array<std::uint8_t, 3> ycbcr;
  };
  // Worked out by hand from the equations. The first four are colours where a library's own
  // conversion (with 38470 G and a rounding constant of 32768) gives a Y one higher.
  const Case cases[] = {
      {{173, 58, 252, 255}, {114, 206, 170}}, {{73, 54, 184, 255}, {74, 190, 127}},
      {{16, 83, 114, 255}, {66, 155, 92}},    {{101, 167, 248, 255}, {156, 180, 88}},
      {{255, 255, 255, 255}, {255, 128, 128}}, {{0, 0, 0, 255}, {0, 128, 128}},
      {{255, 0, 0, 255}, {76, 85, 255}},       {{0, 0, 255, 255}, {29, 255, 107}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rgb[0]) + "," + std::to_string(c.rgb[1]) + "," + std::to_string(c.rgb[2]));
    // 9 x 9: the edge blocks are padded, and only padding by repetition keeps them flat and exact.
    const Picture picture = make_picture(PixelLayout::rgb8, 9, 9, [&](std::uint32_t, std::uint32_t) { return c.rgb; });
    MemoryByteSink sink;
    ASSERT_TRUE(encode_jpeg(picture, 100, sink).has_value());
    DecodedJpeg decoded;
    // The samples must come back exactly as the encoder computed them, with no conversion back to
    // RGB.
    ASSERT_TRUE(decode_jpeg(sink.bytes(), JCS_YCbCr, decoded));
    ASSERT_EQ(decoded.pixels.size(), 9u * 9u * 3u);
    // Every pixel, including those in padded edge blocks, must match the expected triple exactly.
    for (std::size_t i = 0; i < decoded.pixels.size(); i += 3) {
      ASSERT_EQ((std::array<std::uint8_t, 3>{decoded.pixels[i], decoded.pixels[i + 1], decoded.pixels[i + 2]}), c.ycbcr)
          << "pixel " << i / 3;
    }
  }
}

// Tables K.1 and K.2 of the JPEG standard, in natural order.
constexpr QuantTable LUMINANCE = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                  14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                  18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                  49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr QuantTable CHROMINANCE = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Applies `entry` to each of the 64 example entries, keeping their natural order.
QuantTable transformed(const QuantTable& table, int (*entry)(int)) {
  QuantTable result;
  std::transform(table.begin(), table.end(), result.begin(), [&](std::uint16_t e) { return std::uint16_t(entry(e)); });
  return result;
}

TEST(JpegEncoder, StoresTheExampleTablesScaledByQuality) {
  struct Case {
    std::uint8_t quality;
    int (*entry)(int);  // the stored entry for an example entry e
  };
  // Traced through the lambdas, quality 75 turns the luminance entry 16 into (16 + 1) / 2 = 8 and
  // 11 into 6. Quality 25 doubles each entry, so 16 becomes 32.
  const Case cases[] = {
      {0, [](int) { return 255; }},  // 0 counts as 1
      {1, [](int) { return 255; }},  // scale 5000: every product is clamped
      {25, [](int e) { return 2 * e; }},
      {50, [](int e) { return e; }},
      {75, [](int e) { return (e + 1) / 2; }},
      {100, [](int) { return 1; }},
      {255, [](int) { return 1; }},  // brought down to 100
  };
  const Picture picture = make_picture(PixelLayout::rgb8, 8, 8, varied_colour);
  for (const Case& c : cases) {
    SCOPED_TRACE("quality " + std::to_string(c.quality));
    MemoryByteSink sink;
    ASSERT_TRUE(encode_jpeg(picture, c.quality, sink).has_value());
    DecodedJpeg decoded;
    ASSERT_TRUE(decode_jpeg(sink.bytes(), JCS_RGB, decoded));
    ASSERT_TRUE(decoded.quant_tables[0].has_value());
    ASSERT_TRUE(decoded.quant_tables[1].has_value());
    // libjpeg holds quantval in natural order, so the tables compare directly with K.1 and K.2.
    EXPECT_EQ(*decoded.quant_tables[0], transformed(LUMINANCE, c.entry));
    EXPECT_EQ(*decoded.quant_tables[1], transformed(CHROMINANCE, c.entry));
  }
}

TEST(JpegEncoder, RefusesSidesOutsideItsRangeBeforeWriting) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
  };
  // 65501..65535 would be valid JPEG, but libjpeg-turbo cannot write them.
  const Case cases[] = {{0, 4}, {4, 0}, {65536, 1}, {65501, 1}, {1, 65501}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Picture picture = make_picture(PixelLayout::gray8, c.width, c.height, varied_colour);
    MemoryByteSink sink;
    EXPECT_FALSE(encode_jpeg(picture, 75, sink).has_value());
    // The sink stays empty, so the refusal happens before any byte is written.
    EXPECT_TRUE(sink.bytes().empty());
  }
}

TEST(JpegEncoder, WritesTheLargestSideItAccepts) {
  // A 16-bit RGBA picture is used, so its samples must be narrowed and its alpha dropped on the
  // way.
  const Picture picture = make_picture(PixelLayout::rgba16, JPEG_MAX_SIDE, 1, varied_colour);
  MemoryByteSink sink;
  ASSERT_TRUE(encode_jpeg(picture, 75, sink).has_value());
  DecodedJpeg decoded;
  ASSERT_TRUE(decode_jpeg(sink.bytes(), JCS_RGB, decoded));
  EXPECT_EQ(decoded.width, JPEG_MAX_SIDE);
}

TEST(JpegEncoder, ReportsTheSinksErrorWhenAWriteFails) {
  const Picture picture = make_picture(PixelLayout::rgb8, 64, 64, varied_colour);
  // Capacity 0 fails on the first write; 5000 fails part way through the scan data.
  for (std::size_t capacity : {std::size_t{0}, std::size_t{5000}}) {
    SCOPED_TRACE(capacity);
    testing::FailingSink sink(capacity);
    const auto result = encode_jpeg(picture, 100, sink);
    ASSERT_FALSE(result.has_value());
    // The message is the sink's own, not one the encoder makes up.
    EXPECT_EQ(result.error().message, "sink is full");
  }
}

}  // namespace
}  // namespace vantel::image::codecs
