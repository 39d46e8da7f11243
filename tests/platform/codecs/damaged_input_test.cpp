/*
 * Runs each fixture image through its decoder after two kinds of damage: cutting the file at every
 * length, and flipping every byte with two masks. The decoder must either return a picture whose
 * pixel buffer matches its dimensions and layout, or return an error with a non-empty message.
 * DamageCase pairs a fixture file with its decode function and says whether a cut copy must be
 * refused. The parameterised suite runs both tests for each listed case. All damaged copies are
 * decoded under a 16 MiB limit, so corrupted size fields fail quickly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codecs/bmp_decoder.h"
#include "platform/codecs/exr_decoder.h"
#include "platform/codecs/fixture_files.h"
#include "platform/codecs/gif_decoder.h"
#include "platform/codecs/hdr_decoder.h"
#include "platform/codecs/jpeg_decoder.h"
#include "platform/codecs/png_decoder.h"
#include "platform/codecs/qoi_decoder.h"
#include "platform/codecs/tga_decoder.h"
#include "platform/codecs/tiff_decoder.h"
#include "platform/codecs/webp_decoder.h"

namespace vantel::platform {
namespace {

using testing::decode_bytes;
using testing::DecodeFunction;
using testing::fixture_bytes;

// One fixture under test; truncation_detected decides whether cut copies must fail or only stay
// consistent.
struct DamageCase {
  std::string file;
  DecodeFunction decode;
  // Formats whose structure lets the library notice a missing end; the others (raw pixel runs
  // with no checksum) may legitimately decode a truncated file.
  bool truncation_detected;
};

// Lets googletest name each parameter by its file name in test output instead of dumping the
// struct's bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.file; }

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

// A flipped size byte can claim hundreds of megabytes; a smaller limit turns those cases into
// quick refusals and leaves every other path of the decoders exercised.
constexpr std::uint64_t DAMAGE_LIMIT = std::uint64_t{16} << 20;

// A picture that comes back must be whole: its buffer matches its size and layout.
void expect_consistent(const std::expected<Picture, CodecError>& result, const std::string& what) {
  // Either outcome passes; a success must carry exactly raster_bytes(width, height, layout) bytes,
  // and a failure must carry a message.
  if (result) {
    EXPECT_EQ(result->pixels.size(), raster_bytes(result->width, result->height, result->layout)) << what;
  } else {
    EXPECT_FALSE(result.error().message.empty()) << what;
  }
}

TEST_P(DamagedInput, TruncatedCopiesFailCleanly) {
  const DamageCase& c = GetParam();
  const auto bytes = fixture_bytes(c.file);
  // The intact file must decode first, with the default limit, so that any later failure is caused
  // by the damage and not by a broken fixture.
  ASSERT_TRUE(decode_bytes(c.decode, bytes).has_value());
  // length runs from 0 to size - 1, so every proper prefix is tried, including the empty one; the
  // whole file is never part of this loop.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    auto result = decode_bytes(c.decode, cut, DAMAGE_LIMIT);
    expect_consistent(result, "cut at " + std::to_string(length));
    // Only the first half must be refused: for a 1000-byte file, cuts at 0 through 500 must fail,
    // while longer cuts are held only to expect_consistent.
    if (c.truncation_detected && length <= bytes.size() / 2) {
      EXPECT_FALSE(result.has_value()) << "cut at " << length;
    }
  }
}

TEST_P(DamagedInput, FlippedBytesFailCleanlyOrDecode) {
  const DamageCase& c = GetParam();
  const auto bytes = fixture_bytes(c.file);
  for (std::size_t position = 0; position < bytes.size(); ++position) {
    // 0xFF inverts the whole byte and 0x01 changes only its lowest bit, so each position gets a
    // large and a minimal change.
    for (std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x01}}) {
      // A fresh copy for each mutation keeps every decode down to exactly one damaged byte.
      auto damaged = bytes;
      damaged[position] ^= mask;
      expect_consistent(decode_bytes(c.decode, damaged, DAMAGE_LIMIT), "byte " + std::to_string(position));
    }
  }
}

// PNG, JPEG, TIFF, GIF, WebP, EXR and QOI cases expect truncation to be detected; the BMP, TGA and
// HDR cases do not.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedInput,
    ::testing::Values(DamageCase{"gray8.png", decode_png, true}, DamageCase{"gray8_interlaced.png", decode_png, true},
                      DamageCase{"gray16.png", decode_png, true}, DamageCase{"gray_alpha8.png", decode_png, true},
                      DamageCase{"rgb8.png", decode_png, true}, DamageCase{"rgba8.png", decode_png, true},
                      DamageCase{"rgba16.png", decode_png, true}, DamageCase{"palette.png", decode_png, true},
                      DamageCase{"palette_trns.png", decode_png, true}, DamageCase{"animated.apng", decode_png, true},
                      DamageCase{"rgb.bmp", decode_bmp, false}, DamageCase{"rgb.tga", decode_tga, false},
                      DamageCase{"rgba.tga", decode_tga, false}, DamageCase{"flat.hdr", decode_hdr, false},
                      DamageCase{"gray.jpg", decode_jpeg, true}, DamageCase{"rgb.jpg", decode_jpeg, true},
                      DamageCase{"cmyk.jpg", decode_jpeg, true}, DamageCase{"palette.tif", decode_tiff, true},
                      DamageCase{"palette.gif", decode_gif, true}, DamageCase{"rgb_lossless.webp", decode_webp, true},
                      DamageCase{"rgba_lossless.webp", decode_webp, true}, DamageCase{"rgb8.tif", decode_tiff, true},
                      DamageCase{"gray16.tif", decode_tiff, true}, DamageCase{"rgb.exr", decode_exr, true},
                      DamageCase{"rgba.exr", decode_exr, true}, DamageCase{"rgb.qoi", decode_qoi, true},
                      DamageCase{"rgba.qoi", decode_qoi, true}));

}  // namespace
}  // namespace vantel::platform
