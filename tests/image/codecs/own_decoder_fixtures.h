// Shared helpers of the PNM, farbfeld, QOI, ICO and DDS decoder tests, on top of the fixture
// reading and decoding of fixture_files.h: decoding row by row, the fixtures with the pictures
// they must decode to, and the damaged-copy sweep that every fixture goes through.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "image/codecs/byte_source.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/picture_receiver.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::image::codecs::testing {

// A decoder that hands its rows to a receiver.
using RowDecoder = std::expected<void, ImageError> (*)(ByteSource&, DecodeBudget&, PictureReceiver&);

// Keeps the picture whole but takes it a row at a time, as the resizing receiver does: unlike
// WholePicture it offers no memory for all rows at once.
class RowByRowPicture final : public PictureReceiver {
 public:
  void start(std::uint32_t width, std::uint32_t height, PixelLayout layout) override {
    picture_ = Picture::allocate(width, height, layout);
  }
  std::uint8_t* row(std::uint32_t y) override { return picture_.row(y); }
  void take_whole(Picture) override { ADD_FAILURE() << "a row decoder handed over a whole picture"; }
  Picture take() { return std::move(picture_); }

 private:
  Picture picture_;
};

inline std::expected<Picture, ImageError> decode_bytes_row_by_row(RowDecoder decoder,
                                                                  std::span<const std::uint8_t> bytes) {
  MemoryByteSource source(bytes);
  DecodeBudget budget;
  RowByRowPicture picture;
  if (auto decoded = decoder(source, budget, picture); !decoded) return std::unexpected(decoded.error());
  return picture.take();
}

// One pixel a fixture is known to decode to.
struct KnownPixel {
  std::uint32_t x;
  std::uint32_t y;
  std::vector<std::uint32_t> samples;
};

// A fixture with the picture it must decode to.
struct FixtureCase {
  std::string name;
  std::uint32_t width;
  std::uint32_t height;
  PixelLayout layout;
  std::vector<KnownPixel> pixels;
};

inline void expect_decodes_to(DecodeFunction decoder, const FixtureCase& fixture) {
  SCOPED_TRACE(fixture.name);
  const auto bytes = own_fixture(fixture.name);
  auto picture = decode_bytes(decoder, bytes);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, fixture.width);
  EXPECT_EQ(picture->height, fixture.height);
  ASSERT_EQ(picture->layout, fixture.layout);
  ASSERT_EQ(picture->pixels.size(), raster_bytes(fixture.width, fixture.height, fixture.layout));
  for (const KnownPixel& known : fixture.pixels) {
    EXPECT_EQ(pixel_at(*picture, known.x, known.y), known.samples) << "pixel " << known.x << "," << known.y;
  }
}

// A damaged copy either fails with a message or decodes to a picture whose samples fill its raster
// exactly; the sanitizer build adds that nothing reads out of bounds or leaks meanwhile.
inline void expect_clean_outcome(const std::expected<Picture, ImageError>& outcome) {
  if (outcome) {
    EXPECT_EQ(outcome->pixels.size(), raster_bytes(outcome->width, outcome->height, outcome->layout));
    EXPECT_GT(outcome->width, 0u);
    EXPECT_GT(outcome->height, 0u);
  } else {
    EXPECT_FALSE(outcome.error().message.empty());
  }
}

// Feeds the decoder every prefix of the fixture (each shorter than `needed` bytes must fail) and
// copies with each byte in turn flipped in several ways.
inline void expect_damage_handled(DecodeFunction decoder, const std::vector<std::uint8_t>& bytes, std::size_t needed) {
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    auto outcome = decode_bytes(decoder, std::span(bytes).first(length));
    expect_clean_outcome(outcome);
    if (length < needed) {
      EXPECT_FALSE(outcome.has_value()) << "prefix of " << length << " bytes decoded";
    }
  }
  std::vector<std::uint8_t> damaged = bytes;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (std::uint8_t flip : {0xFF, 0x01, 0x80, 0x10}) {
      damaged[at] = static_cast<std::uint8_t>(bytes[at] ^ flip);
      expect_clean_outcome(decode_bytes(decoder, damaged));
    }
    damaged[at] = bytes[at];
  }
}

}  // namespace vantel::image::codecs::testing
