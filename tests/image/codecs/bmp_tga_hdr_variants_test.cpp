// The BMP, TGA and Radiance HDR variants of tests/fixtures/variants (made by
// make_bmp_tga_hdr_fixtures.py): each decodes to its expected picture, written next to it as a PAM
// file, or to exactly the picture of a twin stored another way.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/codecs/bmp_decoder.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/hdr_decoder.h"
#include "image/codecs/pnm_decoder.h"
#include "image/codecs/tga_decoder.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::DecodeFunction;
using testing::fixture_bytes;

// How the reference picture must be turned to match the variant.
enum class Turn { none, flip_rows, mirror_columns };

struct VariantCase {
  std::string file;
  DecodeFunction decode;
  PixelLayout layout;
  std::string reference;  // a .pam holds the expected picture; anything else is a twin
  Turn turn = Turn::none;
};

void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.file; }

std::vector<std::uint8_t> variant(const std::string& name) { return fixture_bytes("variants/" + name); }

Picture decode_reference(const VariantCase& c) {
  const bool pam = c.reference.ends_with(".pam");
  auto picture = decode_bytes(pam ? DecodeFunction{decode_pnm} : c.decode, variant(c.reference));
  EXPECT_TRUE(picture.has_value()) << c.reference << ": " << (picture ? "" : picture.error().message);
  return picture ? std::move(*picture) : Picture{};
}

class DecodesVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(DecodesVariant, ToTheExpectedPixels) {
  const VariantCase& c = GetParam();
  auto picture = decode_bytes(c.decode, variant(c.file));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  ASSERT_EQ(picture->layout, c.layout);
  const Picture reference = decode_reference(c);
  ASSERT_EQ(reference.layout, c.layout);
  ASSERT_EQ(picture->width, reference.width);
  ASSERT_EQ(picture->height, reference.height);
  const std::size_t pixel_bytes = static_cast<std::size_t>(bytes_per_pixel(c.layout));
  for (std::uint32_t y = 0; y < picture->height; ++y) {
    for (std::uint32_t x = 0; x < picture->width; ++x) {
      const std::uint32_t ry = c.turn == Turn::flip_rows ? reference.height - 1 - y : y;
      const std::uint32_t rx = c.turn == Turn::mirror_columns ? reference.width - 1 - x : x;
      const std::uint8_t* got = picture->row(y) + x * pixel_bytes;
      const std::uint8_t* want = reference.row(ry) + rx * pixel_bytes;
      ASSERT_EQ(std::memcmp(got, want, pixel_bytes), 0) << "pixel (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bmp, DecodesVariant,
    ::testing::Values(
        VariantCase{"bmp_24.bmp", decode_bmp, PixelLayout::rgb8, "bmp_24.pam"},
        VariantCase{"bmp_24_top_down.bmp", decode_bmp, PixelLayout::rgb8, "bmp_24.bmp"},
        VariantCase{"bmp_32_alpha.bmp", decode_bmp, PixelLayout::rgba8, "bmp_32_alpha.pam"},
        VariantCase{"bmp_32_zero_alpha.bmp", decode_bmp, PixelLayout::rgba8, "bmp_32_zero_alpha.pam"},
        VariantCase{"bmp_8.bmp", decode_bmp, PixelLayout::rgb8, "bmp_8.pam"},
        VariantCase{"bmp_4.bmp", decode_bmp, PixelLayout::rgb8, "bmp_4.pam"},
        VariantCase{"bmp_1.bmp", decode_bmp, PixelLayout::rgb8, "bmp_1.pam"},
        VariantCase{"bmp_1_top_down.bmp", decode_bmp, PixelLayout::rgb8, "bmp_1.bmp"},
        VariantCase{"bmp_os2_core_8.bmp", decode_bmp, PixelLayout::rgb8, "bmp_os2_core_8.pam"},
        VariantCase{"bmp_16_555.bmp", decode_bmp, PixelLayout::rgb8, "bmp_16_555.pam"},
        VariantCase{"bmp_16_565_bitfields.bmp", decode_bmp, PixelLayout::rgb8, "bmp_16_565_bitfields.pam"},
        VariantCase{"bmp_32_bitfields.bmp", decode_bmp, PixelLayout::rgb8, "bmp_32_bitfields.pam"},
        VariantCase{"bmp_16_4444_alphabitfields.bmp", decode_bmp, PixelLayout::rgba8,
                    "bmp_16_4444_alphabitfields.pam"},
        VariantCase{"bmp_v2_32.bmp", decode_bmp, PixelLayout::rgb8, "bmp_v2_32.pam"},
        VariantCase{"bmp_v3_32_alpha.bmp", decode_bmp, PixelLayout::rgba8, "bmp_v3_32_alpha.pam"},
        VariantCase{"bmp_v4_16_565.bmp", decode_bmp, PixelLayout::rgb8, "bmp_v4_16_565.pam"},
        VariantCase{"bmp_v5_32_alpha.bmp", decode_bmp, PixelLayout::rgba8, "bmp_v5_32_alpha.pam"},
        VariantCase{"bmp_rle8_twin.bmp", decode_bmp, PixelLayout::rgb8, "bmp_rle8_twin.pam"},
        VariantCase{"bmp_rle8.bmp", decode_bmp, PixelLayout::rgb8, "bmp_rle8_twin.bmp"},
        VariantCase{"bmp_rle4_twin.bmp", decode_bmp, PixelLayout::rgb8, "bmp_rle4_twin.pam"},
        VariantCase{"bmp_rle4.bmp", decode_bmp, PixelLayout::rgb8, "bmp_rle4_twin.bmp"}));

INSTANTIATE_TEST_SUITE_P(
    Tga, DecodesVariant,
    ::testing::Values(
        VariantCase{"tga_24.tga", decode_tga, PixelLayout::rgb8, "tga_24.pam"},
        VariantCase{"tga_24_top.tga", decode_tga, PixelLayout::rgb8, "tga_24.pam"},
        VariantCase{"tga_24_right.tga", decode_tga, PixelLayout::rgb8, "tga_24.tga"},
        VariantCase{"tga_24_top_right.tga", decode_tga, PixelLayout::rgb8, "tga_24.tga"},
        VariantCase{"tga_24_rle.tga", decode_tga, PixelLayout::rgb8, "tga_24_rle.pam"},
        VariantCase{"tga_24_rle_right.tga", decode_tga, PixelLayout::rgb8, "tga_24_rle.tga"},
        VariantCase{"tga_32_rle_top.tga", decode_tga, PixelLayout::rgba8, "tga_32_rle_top.pam"},
        VariantCase{"tga_32_rle_top_right.tga", decode_tga, PixelLayout::rgba8, "tga_32_rle_top.tga"},
        VariantCase{"tga_16.tga", decode_tga, PixelLayout::rgb8, "tga_16.pam"},
        VariantCase{"tga_gray8.tga", decode_tga, PixelLayout::gray8, "tga_gray8.pam"},
        VariantCase{"tga_gray8_rle.tga", decode_tga, PixelLayout::gray8, "tga_gray8.pam"},
        VariantCase{"tga_gray16_alpha.tga", decode_tga, PixelLayout::gray_alpha8, "tga_gray16_alpha.pam"},
        VariantCase{"tga_mapped.tga", decode_tga, PixelLayout::rgb8, "tga_mapped.pam"},
        VariantCase{"tga_mapped_rle.tga", decode_tga, PixelLayout::rgb8, "tga_mapped.pam"},
        VariantCase{"tga_mapped16_rle_top_right.tga", decode_tga, PixelLayout::rgba8,
                    "tga_mapped16_rle_top_right.pam"}));

// Every run-length or reoriented HDR file against its flat twin; the flat one against the numbers.
INSTANTIATE_TEST_SUITE_P(
    Hdr, DecodesVariant,
    ::testing::Values(VariantCase{"hdr_new_rle.hdr", decode_hdr, PixelLayout::rgb32f, "hdr_flat.hdr"},
                      VariantCase{"hdr_bottom_up.hdr", decode_hdr, PixelLayout::rgb32f, "hdr_flat.hdr"},
                      VariantCase{"hdr_right_to_left.hdr", decode_hdr, PixelLayout::rgb32f, "hdr_flat.hdr"},
                      VariantCase{"hdr_columns.hdr", decode_hdr, PixelLayout::rgb32f, "hdr_flat.hdr"},
                      VariantCase{"hdr_old_rle.hdr", decode_hdr, PixelLayout::rgb32f, "hdr_old_rle_flat.hdr"}));

// The right-origin twins are compared above against files that share their pixels; here the
// turn itself: a right-origin file read as if its origin were left would be the mirror image.
TEST(TgaOrigin, RightOriginIsTheMirrorOfTheSameBytesWithLeftOrigin) {
  auto bytes = variant("tga_24_right.tga");
  auto right = decode_bytes(decode_tga, bytes);
  bytes[17] &= static_cast<std::uint8_t>(~0x10);
  auto left = decode_bytes(decode_tga, bytes);
  ASSERT_TRUE(right && left);
  for (std::uint32_t y = 0; y < right->height; ++y) {
    for (std::uint32_t x = 0; x < right->width; ++x) {
      EXPECT_EQ(std::memcmp(right->row(y) + 3 * x, left->row(y) + 3 * (right->width - 1 - x), 3), 0);
    }
  }
}

// Mantissas as make_bmp_tga_hdr_fixtures.py writes them; a sample is mantissa * 2^(exponent - 136).
TEST(HdrDecoder, FlatFileGivesMantissaTimesPowerOfTwo) {
  auto picture = decode_bytes(decode_hdr, variant("hdr_flat.hdr"));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  ASSERT_EQ(picture->width, 12u);
  ASSERT_EQ(picture->height, 3u);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 12; ++x) {
      float expected[3];
      if (x >= 4 && x < 9 && y == 1) {
        expected[0] = 200.0f / 64, expected[1] = 100.0f / 64, expected[2] = 50.0f / 64;
      } else if (x == 11 && y == 2) {
        expected[0] = expected[1] = expected[2] = 0.0f;
      } else {
        expected[0] = static_cast<float>((x * 20 + 3) % 256) / 128;
        expected[1] = static_cast<float>((y * 60 + 10) % 256) / 128;
        expected[2] = static_cast<float>(128 + x * 5) / 128;
      }
      const float* got = picture->samples<float>().data() + (std::size_t{y} * 12 + x) * 3;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], expected[c]) << x << "," << y << " channel " << c;
    }
  }
}

// Every cut copy fails or, having lost only bytes the picture does not need (a TGA footer), gives
// the whole file's picture; flipped bytes fail cleanly or decode to a whole picture.
TEST(BmpTgaHdrVariants, DamagedCopiesFailCleanlyOrDecode) {
  const char* files[] = {"bmp_rle8.bmp", "bmp_rle4.bmp", "bmp_16_4444_alphabitfields.bmp", "bmp_v5_32_alpha.bmp",
                         "bmp_os2_core_8.bmp", "bmp_1_top_down.bmp", "tga_32_rle_top_right.tga",
                         "tga_mapped16_rle_top_right.tga", "tga_16.tga", "tga_gray16_alpha.tga",
                         "hdr_new_rle.hdr", "hdr_old_rle.hdr", "hdr_columns.hdr"};
  constexpr std::uint64_t SMALL_LIMIT = std::uint64_t{16} << 20;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const auto bytes = variant(file);
    const DecodeFunction decode = std::string(file).ends_with(".bmp")   ? decode_bmp
                                  : std::string(file).ends_with(".tga") ? decode_tga
                                                                        : decode_hdr;
    const auto whole = decode_bytes(decode, bytes);
    ASSERT_TRUE(whole.has_value());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const auto outcome = decode_bytes(decode, cut, SMALL_LIMIT);
      if (!outcome) continue;
      ASSERT_EQ(outcome->pixels.size(), whole->pixels.size()) << "cut at " << length;
      EXPECT_EQ(std::memcmp(outcome->pixels.data(), whole->pixels.data(), whole->pixels.size()), 0)
          << "cut at " << length;
    }
    auto damaged = bytes;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      for (std::uint8_t flip : {0xFF, 0x01, 0x80, 0x10}) {
        damaged[at] = static_cast<std::uint8_t>(bytes[at] ^ flip);
        const auto outcome = decode_bytes(decode, damaged, SMALL_LIMIT);
        if (outcome) {
          EXPECT_EQ(outcome->pixels.size(), raster_bytes(outcome->width, outcome->height, outcome->layout));
        } else {
          EXPECT_FALSE(outcome.error().message.empty());
        }
      }
      damaged[at] = bytes[at];
    }
  }
}

// A run-length HDR file that claims a large picture and stops in the middle of a run fails at
// once, wherever it stops.
TEST(HdrDecoder, CutOffRunLengthFileFailsWithinASecond) {
  std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3000 +X 8000\n";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const std::size_t header = bytes.size();
  // One whole scanline: each channel as runs of 127, then the start of a second one.
  for (int line = 0; line < 2; ++line) {
    bytes.insert(bytes.end(), {2, 2, 8000 >> 8, 8000 & 0xFF});
    for (int channel = 0; channel < 4; ++channel) {
      for (int left = 8000; left > 0; left -= 127) {
        bytes.push_back(static_cast<std::uint8_t>(128 + std::min(left, 127)));
        bytes.push_back(channel == 3 ? 130 : 40);
      }
    }
  }
  for (std::size_t length : {header + 2, header + 4, header + 5, header + 300, bytes.size() - 1, bytes.size()}) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = decode_bytes(decode_hdr, cut);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(outcome.has_value()) << "cut at " << length;
    EXPECT_LT(elapsed, std::chrono::seconds(1)) << "cut at " << length;
  }
}

// Header lines are read up to their line feed and the header up to its blank line, and a new-form
// scanline up to its last pixel through codes that may fill nothing: each is bounded, so data
// that never brings the end (a pipe fed without end) fails. At each bound the longest allowed
// input decodes and one byte more fails with the bound's own message, not the end of the data.
TEST(HdrDecoder, HeaderLinesHeaderAndEmptyRunsFailAtTheirBound) {
  constexpr std::size_t line_bound = 64 * 1024, header_bound = 1024 * 1024;
  // 128, 64, 32 at exponent 129: 1.0, 0.5, 0.25.
  const std::string pixel = "\x80\x40\x20\x81";
  const auto new_form = [&](std::size_t empty_codes) {
    std::string scanline("\x02\x02\x00\x08", 4);
    // Each channel: the empty codes, then one run of 8 of its value.
    for (const char value : pixel) scanline += std::string(empty_codes, '\0') + '\x88' + value;
    return "#?RADIANCE\n\n-Y 1 +X 8\n" + scanline;
  };
  std::string short_lines;
  for (std::size_t fixed = 11 + 1 + 10; fixed + short_lines.size() < header_bound;) short_lines += "c\n";
  struct Case {
    std::string what, allowed, refused, message;
  };
  const std::vector<Case> cases = {
      {"first line", "#?" + std::string(line_bound - 2, 'R') + "\n\n-Y 1 +X 1\n" + pixel,
       "#?" + std::string(line_bound - 1, 'R') + "\n\n-Y 1 +X 1\n" + pixel, "Radiance HDR header line too long"},
      {"comment line", "#?RADIANCE\n#" + std::string(line_bound - 1, 'c') + "\n\n-Y 1 +X 1\n" + pixel,
       "#?RADIANCE\n#" + std::string(line_bound, 'c') + "\n\n-Y 1 +X 1\n" + pixel, "Radiance HDR header line too long"},
      // Up to and including the resolution line's line feed.
      {"whole header", "#?RADIANCE\n" + short_lines + "\n-Y 1 +X 1\n" + pixel,
       "#?RADIANCE!\n" + short_lines + "\n-Y 1 +X 1\n" + pixel, "Radiance HDR header too long"},
      {"empty runs", new_form(8), new_form(9), "Radiance HDR scanline holds too many empty runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto allowed = decode_bytes(decode_hdr, std::vector<std::uint8_t>(c.allowed.begin(), c.allowed.end()));
    ASSERT_TRUE(allowed.has_value()) << allowed.error().message;
    EXPECT_EQ(testing::sample_at(*allowed, 0, 0, 0), 1.0);
    EXPECT_EQ(testing::sample_at(*allowed, 0, 0, 2), 0.25);
    auto refused = decode_bytes(decode_hdr, std::vector<std::uint8_t>(c.refused.begin(), c.refused.end()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, c.message);
  }
}

// Run-length codes that only place pixels past the right edge never bring the end of the bitmap
// nearer; a stream of them fails on their count instead of being read to the end of the data.
TEST(BmpDecoder, RunLengthCodesWithoutEndFailOnTheirCount) {
  const auto rle8_one_pixel = [](std::size_t spilled_runs, bool end) {
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint32_t value, int size) {
      for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    bytes = {'B', 'M'};
    put(0, 4);
    put(0, 4);
    put(14 + 40 + 4, 4);  // the pixels follow one palette entry
    // A 1 x 1 info header: one plane of 8 bits, RLE8, one palette entry.
    for (const auto& [value, size] : {std::pair{40, 4}, {1, 4}, {1, 4}, {1, 2}, {8, 2}, {1, 4}, {0, 4}, {0, 4}, {0, 4},
                                     {1, 4}, {0, 4}}) {
      put(static_cast<std::uint32_t>(value), size);
    }
    put(0x00804020, 4);  // blue 32, green 64, red 128
    for (std::size_t i = 0; i < 1 + spilled_runs; ++i) put(0x0001, 2);  // one pixel of entry 0
    if (end) put(0x0100, 2);
    return bytes;
  };
  auto sloppy = decode_bytes(decode_bmp, rle8_one_pixel(100, true));
  ASSERT_TRUE(sloppy.has_value()) << sloppy.error().message;
  EXPECT_EQ(testing::sample_at(*sloppy, 0, 0, 0), 128.0);
  auto endless = decode_bytes(decode_bmp, rle8_one_pixel(1000, false));
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(endless.error().message, "BMP run-length data too long for its picture");
}

}  // namespace
}  // namespace vantel::image::codecs
