/*
 * Runs every fixture listed at the end through its decoder after two kinds of damage: every strict
 * prefix of the file, and every single byte XORed with 0xFF and with 0x01. Each damaged decode
 * must return either a picture whose buffer length matches raster_bytes for its size and layout,
 * or an error with a non-empty message. A prefix that still decodes must reproduce the whole
 * file's picture exactly. The whole file is decoded without a limit argument, damaged copies under
 * DAMAGE_LIMIT.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/codecs/bmp_decoder.h"
#include "image/codecs/exr_decoder.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/gif_decoder.h"
#include "image/codecs/hdr_decoder.h"
#include "image/codecs/jpeg_decoder.h"
#include "image/codecs/png_decoder.h"
#include "image/codecs/qoi_decoder.h"
#include "image/codecs/tga_decoder.h"
#include "image/codecs/tiff_decoder.h"
#include "image/codecs/webp_decoder.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::DecodeFunction;
using testing::fixture_bytes;

// Pairs a fixture file name with the decoder function that reads it.
struct DamageCase {
  std::string file;
  DecodeFunction decode;
};

// gtest uses PrintTo to show a parameter, so failures name the fixture file.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.file; }

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

// A flipped size byte can claim hundreds of megabytes; a smaller limit turns those cases into
// quick refusals and leaves every other path of the decoders exercised.
constexpr std::uint64_t DAMAGE_LIMIT = std::uint64_t{16} << 20;

// A picture that comes back must be whole: its buffer matches its size and layout.
void expect_consistent(const std::expected<Picture, ImageError>& result, const std::string& what) {
  if (result) {
    EXPECT_EQ(result->pixels.size(), raster_bytes(result->width, result->height, result->layout)) << what;
  } else {
    EXPECT_FALSE(result.error().message.empty()) << what;
  }
}

// A cut copy fails, unless all it lost is bytes the picture does not need: then it decodes to
// exactly the whole file's picture. Cut at half or less, every fixture has lost pixels.
TEST_P(DamagedInput, TruncatedCopiesFailCleanly) {
  const DamageCase& c = GetParam();
  const auto bytes = fixture_bytes(c.file);
  const auto whole = decode_bytes(c.decode, bytes);
  ASSERT_TRUE(whole.has_value());
  const std::vector<std::uint8_t> whole_pixels(whole->pixels.data(), whole->pixels.data() + whole->pixels.size());
  // Lengths run from 0 to size − 1: a 200-byte fixture gets 200 cuts, and cuts 0 to 100 must all
  // fail.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    auto result = decode_bytes(c.decode, cut, DAMAGE_LIMIT);
    expect_consistent(result, "cut at " + std::to_string(length));
    if (length <= bytes.size() / 2) {
      EXPECT_FALSE(result.has_value()) << "cut at " << length;
    }
    if (result) {
      EXPECT_EQ(result->width, whole->width) << "cut at " << length;
      EXPECT_EQ(result->height, whole->height) << "cut at " << length;
      EXPECT_EQ(result->layout, whole->layout) << "cut at " << length;
      // The four-iterator std::equal also fails when the two lengths differ.
      EXPECT_TRUE(std::equal(whole_pixels.begin(), whole_pixels.end(), result->pixels.data(),
                             result->pixels.data() + result->pixels.size()))
          << "cut at " << length << " decoded to other pixels";
    }
  }
}

TEST_P(DamagedInput, FlippedBytesFailCleanlyOrDecode) {
  const DamageCase& c = GetParam();
  const auto bytes = fixture_bytes(c.file);
  for (std::size_t position = 0; position < bytes.size(); ++position) {
    // 0xFF inverts every bit, 0x01 only the lowest; each flip starts from a fresh copy, so exactly
    // one byte differs, and a 1000-byte fixture costs 2000 decodes.
    for (std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x01}}) {
      auto damaged = bytes;
      damaged[position] ^= mask;
      // Only consistency is checked: a flip may land in bytes a decoder ignores, so success is
      // allowed.
      expect_consistent(decode_bytes(c.decode, damaged, DAMAGE_LIMIT), "byte " + std::to_string(position));
    }
  }
}

// Each fixture is paired with the decoder for its format; the APNG file goes through decode_png.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedInput,
    ::testing::Values(DamageCase{"gray8.png", decode_png}, DamageCase{"gray8_interlaced.png", decode_png},
                      DamageCase{"gray16.png", decode_png}, DamageCase{"gray_alpha8.png", decode_png},
                      DamageCase{"rgb8.png", decode_png}, DamageCase{"rgba8.png", decode_png},
                      DamageCase{"rgba16.png", decode_png}, DamageCase{"palette.png", decode_png},
                      DamageCase{"palette_trns.png", decode_png}, DamageCase{"animated.apng", decode_png},
                      DamageCase{"rgb.bmp", decode_bmp}, DamageCase{"rgb.tga", decode_tga},
                      DamageCase{"rgba.tga", decode_tga}, DamageCase{"flat.hdr", decode_hdr},
                      DamageCase{"gray.jpg", decode_jpeg}, DamageCase{"rgb.jpg", decode_jpeg},
                      DamageCase{"cmyk.jpg", decode_jpeg}, DamageCase{"palette.tif", decode_tiff},
                      DamageCase{"palette.gif", decode_gif}, DamageCase{"rgb_lossless.webp", decode_webp},
                      DamageCase{"rgba_lossless.webp", decode_webp}, DamageCase{"rgb8.tif", decode_tiff},
                      DamageCase{"gray16.tif", decode_tiff}, DamageCase{"rgb.exr", decode_exr},
                      DamageCase{"rgba.exr", decode_exr}, DamageCase{"rgb.qoi", decode_qoi},
                      DamageCase{"rgba.qoi", decode_qoi}));

}  // namespace
}  // namespace vantel::image::codecs
