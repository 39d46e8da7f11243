#include "image/codecs/pnm_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/codecs/own_decoder_fixtures.h"

namespace vantel::image::codecs {
namespace {

using testing::bytes_of;
using testing::decode_bytes;
using testing::FixtureCase;
using testing::own_fixture;

const std::vector<FixtureCase> PNM_FIXTURES = {
    // PBM: 1 is black. The plain file packs its second row without white space.
    {"own_plain.pbm", 5, 3, PixelLayout::gray8,
     {{0, 0, {0}}, {1, 0, {255}}, {0, 1, {255}}, {1, 1, {0}}, {2, 1, {0}}, {3, 1, {255}}, {4, 2, {0}}}},
    // 10 pixels wide: each row ends in padding bits that must not leak into the next row.
    {"own_binary.pbm", 10, 3, PixelLayout::gray8,
     {{0, 1, {0}}, {1, 1, {255}}, {9, 1, {0}}, {9, 0, {255}}, {0, 2, {255}}, {8, 2, {255}}}},
    {"own_plain.pgm", 3, 2, PixelLayout::gray8, {{1, 0, {128}}, {2, 0, {255}}, {2, 1, {30}}}},
    {"own_binary.pgm", 4, 2, PixelLayout::gray8, {{1, 0, {50}}, {3, 1, {1}}}},
    {"own_plain.ppm", 3, 2, PixelLayout::rgb8, {{2, 0, {0, 0, 255}}, {2, 1, {128, 64, 32}}}},
    {"own_binary.ppm", 3, 2, PixelLayout::rgb8, {{0, 0, {255, 0, 0}}, {2, 1, {128, 64, 32}}}},
    {"own_16bit.pgm", 3, 1, PixelLayout::gray16, {{1, 0, {0x1234}}, {2, 0, {65535}}}},
    {"own_16bit.ppm", 2, 1, PixelLayout::rgb16, {{0, 0, {65535, 0, 0x0102}}, {1, 0, {1, 2, 3}}}},
    // maxval 1000: 500 is 32767.5 on the full range and rounds up; 999 is 65469.465.
    {"own_maxval1000.pgm", 4, 1, PixelLayout::gray16, {{0, 0, {0}}, {1, 0, {32768}}, {2, 0, {65469}}, {3, 0, {65535}}}},
    {"own_maxval1000.ppm", 1, 1, PixelLayout::rgb16, {{0, 0, {66, 32768, 65535}}}},
    {"own_maxval100.pgm", 3, 1, PixelLayout::gray8, {{0, 0, {0}}, {1, 0, {128}}, {2, 0, {255}}}},
    {"own_gray.pam", 3, 1, PixelLayout::gray8, {{1, 0, {77}}, {2, 0, {255}}}},
    {"own_gray_alpha16.pam", 2, 1, PixelLayout::gray_alpha16, {{0, 0, {1000, 65535}}, {1, 0, {0x8001, 0}}}},
    {"own_rgb.pam", 3, 2, PixelLayout::rgb8, {{1, 0, {0, 255, 0}}, {2, 1, {128, 64, 32}}}},
    {"own_rgba.pam", 2, 1, PixelLayout::rgba8, {{0, 0, {10, 20, 30, 0}}, {1, 0, {40, 50, 60, 255}}}},
    // In PAM, unlike PBM, 1 is white.
    {"own_bw_alpha.pam", 2, 1, PixelLayout::gray_alpha8, {{0, 0, {255, 0}}, {1, 0, {0, 255}}}},
    {"own_no_tupltype.pam", 1, 1, PixelLayout::rgb8, {{0, 0, {255, 0, 85}}}},
};

TEST(PnmDecoder, DecodesEachVariantToItsLayoutAndSamples) {
  for (const FixtureCase& fixture : PNM_FIXTURES) testing::expect_decodes_to(decode_pnm, fixture);
}

TEST(PnmDecoder, BinaryRasterStartsRightAfterOneWhiteSpaceByte) {
  // The first samples are a space and a line feed; they must not be skipped as header space.
  auto picture = decode_bytes(decode_pnm, bytes_of(std::string_view("P5\n2 1\n255\n\x20\x0a", 13)));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(testing::pixel_at(*picture, 0, 0)[0], 0x20u);
  EXPECT_EQ(testing::pixel_at(*picture, 1, 0)[0], 0x0Au);
}

TEST(PnmDecoder, RastersLargerThanTheReadBufferDecodeWhole) {
  // Binary and plain files of a few pages, read from a real file, so the header's read-ahead and
  // the bulk raster reads meet mid-buffer and plain numbers straddle refills.
  constexpr std::uint32_t width = 301, height = 47;
  const auto expected_sample = [](std::uint32_t x, std::uint32_t y) { return (x * 7 + y * 13) % 256; };
  std::string binary = "P5\n301 47\n255\n";
  std::string plain = "P2\n301 47\n255\n";
  std::string bitmap = "P4\n301 47\n";
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      binary += static_cast<char>(expected_sample(x, y));
      plain += std::to_string(expected_sample(x, y)) + (x + 1 == width ? "\n" : " ");
    }
    for (std::uint32_t byte = 0; byte < (width + 7) / 8; ++byte) bitmap += static_cast<char>(expected_sample(byte, y));
  }

  for (const std::string* file : {&binary, &plain, &bitmap}) {
    const bool packed = file == &bitmap;
    const auto path = std::filesystem::temp_directory_path() / "vantel_pnm_decoder_large.pnm";
    std::ofstream(path, std::ios::binary) << *file;
    auto source = FileByteSource::open(path);
    ASSERT_TRUE(source.has_value());
    DecodeBudget budget;
    auto picture = decode_pnm(*source, budget);
    std::filesystem::remove(path);
    ASSERT_TRUE(picture.has_value()) << picture.error().message;
    ASSERT_EQ(picture->width, width);
    ASSERT_EQ(picture->height, height);
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t want =
            packed ? (((expected_sample(x / 8, y) >> (7 - x % 8)) & 1) ? 0 : 255) : expected_sample(x, y);
        mismatches += picture->row(y)[x] != want;
      }
    }
    EXPECT_EQ(mismatches, 0u) << (packed ? "P4" : file == &plain ? "P2" : "P5");
  }
}

TEST(PnmDecoder, LargeBinaryRastersDecodeAlikeWholeAndRowByRow) {
  // Several hundred kilobytes each: a picture kept whole is filled in reads of many rows, a
  // receiver without that memory one row at a time. Every sample must arrive converted either way,
  // on both sides of each read's end.
  constexpr std::uint32_t width = 301, height = 700;
  struct Case {
    char kind;
    std::uint32_t maxval;
  };
  for (const Case c : {Case{'6', 255}, Case{'5', 100}, Case{'6', 65535}, Case{'5', 1000}}) {
    const std::uint32_t channels = c.kind == '6' ? 3 : 1;
    const bool wide = c.maxval > 255;
    const double full = wide ? 65535 : 255;
    const auto file_sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
      return (x * 7 + y * 13 + channel * 5) % (c.maxval + 1);
    };
    std::string file = std::string("P") + c.kind + "\n301 700\n" + std::to_string(c.maxval) + "\n";
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
          const std::uint32_t sample = file_sample(x, y, channel);
          if (wide) file += static_cast<char>(sample >> 8);
          file += static_cast<char>(sample);
        }
      }
    }
    const auto bytes = bytes_of(file);
    SCOPED_TRACE(file.substr(0, 16));
    for (const bool row_by_row : {false, true}) {
      SCOPED_TRACE(row_by_row ? "row by row" : "whole");
      auto picture = row_by_row ? testing::decode_bytes_row_by_row(decode_pnm, bytes) : decode_bytes(decode_pnm, bytes);
      ASSERT_TRUE(picture.has_value()) << picture.error().message;
      ASSERT_EQ(picture->height, height);
      std::size_t mismatches = 0;
      for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
          const auto samples = testing::pixel_at(*picture, x, y);
          for (std::uint32_t channel = 0; channel < channels; ++channel) {
            const double stretched = std::floor(file_sample(x, y, channel) * full / c.maxval + 0.5);
            mismatches += samples[channel] != static_cast<std::uint32_t>(stretched);
          }
        }
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

TEST(PnmDecoder, ASampleAboveTheMaxvalFailsOnlyOnceTheRasterIsComplete) {
  // The bad sample is in the first row; a file that also stops early reports the early end.
  const std::string complete("P5\n4 3\n100\n\x65\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 23);
  const std::string cut = complete.substr(0, complete.size() - 1);
  for (const bool row_by_row : {false, true}) {
    SCOPED_TRACE(row_by_row ? "row by row" : "whole");
    const auto decode = [&](const std::string& text) {
      return row_by_row ? testing::decode_bytes_row_by_row(decode_pnm, bytes_of(text))
                        : decode_bytes(decode_pnm, bytes_of(text));
    };
    auto whole_file = decode(complete);
    ASSERT_FALSE(whole_file.has_value());
    EXPECT_EQ(whole_file.error().message, "sample above maxval");
    auto short_file = decode(cut);
    ASSERT_FALSE(short_file.has_value());
    EXPECT_EQ(short_file.error().message, "unexpected end of file");
  }
}

TEST(PnmDecoder, RefusesMalformedHeadersAndSamples) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"unknown magic", "P8\n1 1\n255\n\x01"},
      {"not PNM", "GIF89a"},
      {"zero width", "P5\n0 1\n255\n"},
      {"zero height", "P4\n1 0\n"},
      {"maxval 0", std::string("P5\n1 1\n0\n\0", 10)},
      {"maxval above 65535", "P5\n1 1\n65536\n\x01\x01"},
      {"width above 32 bits", "P5\n4294967296 1\n255\n\x01"},
      {"no space after maxval", "P5\n1 1\n255\x01"},
      {"letter in header", "P6\n1 x\n255\n\x01\x01\x01"},
      {"plain sample above maxval", "P2\n1 1\n100\n101\n"},
      {"binary sample above maxval", "P5\n1 1\n100\n\x65"},
      {"16-bit sample above maxval", "P5\n1 1\n1000\n\x03\xE9"},
      {"plain PBM digit 2", "P1\n2 1\n0 2\n"},
      {"PAM unknown tuple type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\x01"},
      {"PAM depth mismatch", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x01\x01\x01"},
      {"PAM missing MAXVAL", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nTUPLTYPE GRAYSCALE\nENDHDR\n\x01"},
      {"PAM black and white maxval 255", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x01"},
      {"PAM depth 5 without type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\x01\x01\x01\x01\x01"},
      {"PAM unknown keyword", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOUR red\nENDHDR\n\x01"},
      {"PAM no ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"},
      {"PAM endless line", "P7\nWIDTH 1" + std::string(1000, ' ') + "\n"},
  };
  for (const auto& [what, text] : cases) {
    EXPECT_FALSE(decode_bytes(decode_pnm, bytes_of(text)).has_value()) << what;
  }
}

// Runs that a reader walks until some byte comes are bounded, so data that never brings that byte
// (a pipe fed without end) fails instead of being read for ever. Each bound is tried at its edge:
// the longest allowed run decodes, one byte more fails with the bound's own message rather than
// with the end of the data.
TEST(PnmDecoder, RunsWithoutTheirEndFailAtTheirBound) {
  constexpr std::size_t separators = 64 * 1024, digits = 64, pam_header = 1024 * 1024;
  const std::string pam_fields = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n";
  const auto pam = [&](const std::string& before_end) { return pam_fields + before_end + "ENDHDR\n\x07"; };
  struct Case {
    std::string what, allowed, refused, message;
  };
  const std::vector<Case> cases = {
      {"white space in the header", "P5" + std::string(separators, ' ') + "1 1\n255\n\x07",
       "P5" + std::string(separators + 1, ' ') + "1 1\n255\n\x07", "PNM comment or white space too long"},
      // The line feed before the comment and both of its ends count.
      {"comment in the header", "P5\n#" + std::string(separators - 3, 'c') + "\n1 1\n255\n\x07",
       "P5\n#" + std::string(separators - 2, 'c') + "\n1 1\n255\n\x07", "PNM comment or white space too long"},
      {"white space between plain samples", "P2\n2 1\n255\n7" + std::string(separators, '\n') + "9\n",
       "P2\n2 1\n255\n7" + std::string(separators + 1, '\n') + "9\n", "PNM comment or white space too long"},
      {"leading zeros", "P5\n" + std::string(digits - 1, '0') + "1 1\n255\n\x07",
       "P5\n" + std::string(digits, '0') + "1 1\n255\n\x07", "width has too many digits"},
      {"PAM comment", pam("#" + std::string(separators, 'c') + "\n"),
       pam("#" + std::string(separators + 1, 'c') + "\n"), "PAM comment too long"},
      // The lines before ENDHDR may fill the bound exactly.
      {"PAM blank lines", pam(std::string(pam_header - pam_fields.size(), '\n')),
       pam(std::string(pam_header - pam_fields.size() + 1, '\n')), "PAM header too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto allowed = decode_bytes(decode_pnm, bytes_of(c.allowed));
    ASSERT_TRUE(allowed.has_value()) << allowed.error().message;
    EXPECT_EQ(testing::pixel_at(*allowed, 0, 0)[0], 7u);
    auto refused = decode_bytes(decode_pnm, bytes_of(c.refused));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, c.message);
  }
}

TEST(PnmDecoder, RasterOverTheLimitFailsBeforeAnyPixelIsRead) {
  // 16384 x 8193 RGBA is 65536 bytes over the limit; the file holds no pixel at all.
  const std::string header = "P7\nWIDTH 16384\nHEIGHT 8193\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  auto over = decode_bytes(decode_pnm, bytes_of(header));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "decoding memory limit exceeded");

  // Exactly the limit passes the check; this file then fails only for its missing samples.
  const std::string at_limit = "P7\nWIDTH 16384\nHEIGHT 8192\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  auto exact = decode_bytes(decode_pnm, bytes_of(at_limit));
  ASSERT_FALSE(exact.has_value());
  EXPECT_EQ(exact.error().message, "unexpected end of file");
}

TEST(PnmDecoder, NeedsNoMemoryBeyondItsRaster) {
  for (const char* name : {"own_binary.pbm", "own_plain.ppm", "own_16bit.ppm", "own_rgba.pam"}) {
    SCOPED_TRACE(name);
    const auto bytes = own_fixture(name);
    auto probe = decode_bytes(decode_pnm, bytes);
    ASSERT_TRUE(probe.has_value());
    const std::uint64_t raster = raster_bytes(probe->width, probe->height, probe->layout);
    EXPECT_TRUE(decode_bytes(decode_pnm, bytes, raster).has_value());
    EXPECT_FALSE(decode_bytes(decode_pnm, bytes, raster - 1).has_value());
  }
}

TEST(PnmDecoder, DamagedCopiesFailCleanlyOrDecode) {
  for (const FixtureCase& fixture : PNM_FIXTURES) {
    SCOPED_TRACE(fixture.name);
    const auto bytes = own_fixture(fixture.name);
    // A plain file still decodes without its trailing white space, and with its last number cut
    // short; every shorter prefix must fail.
    std::size_t needed = bytes.size();
    if (bytes[1] >= '1' && bytes[1] <= '3') {
      while (needed > 0 && std::isspace(bytes[needed - 1])) --needed;
      while (needed > 1 && std::isdigit(bytes[needed - 2])) --needed;
    }
    testing::expect_damage_handled(decode_pnm, bytes, needed);
  }
}

}  // namespace
}  // namespace vantel::image::codecs
