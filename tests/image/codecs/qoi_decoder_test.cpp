#include "image/codecs/qoi_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/codecs/own_decoder_fixtures.h"

namespace vantel::image::codecs {
namespace {

using testing::own_fixture;
using Samples = std::vector<std::uint32_t>;

std::expected<Picture, ImageError> decode(const std::vector<std::uint8_t>& bytes, bool row_by_row) {
  return row_by_row ? testing::decode_bytes_row_by_row(decode_qoi, bytes) : testing::decode_bytes(decode_qoi, bytes);
}

TEST(QoiDecoder, RunsTheIndexAndThePreviousPixelCarryAcrossRows) {
  // own_ops.qoi goes through every op; two of its runs go on into the next rows and the last one
  // runs past the final pixel.
  const Samples a{10, 20, 30, 40}, b{11, 19, 30, 40}, c{13, 25, 38, 40}, d{200, 100, 50, 40};
  const std::vector<std::vector<Samples>> rows = {
      {a, a, a, a}, {a, a, a, b}, {a, c, c, c}, {c, c, c, c}, {c, d, d, d}};
  const auto bytes = own_fixture("own_ops.qoi");
  for (const bool row_by_row : {false, true}) {
    SCOPED_TRACE(row_by_row ? "row by row" : "whole");
    auto picture = decode(bytes, row_by_row);
    ASSERT_TRUE(picture.has_value()) << picture.error().message;
    ASSERT_EQ(picture->width, 4u);
    ASSERT_EQ(picture->height, 5u);
    ASSERT_EQ(picture->layout, PixelLayout::rgba8);
    for (std::uint32_t y = 0; y < 5; ++y) {
      for (std::uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(testing::pixel_at(*picture, x, y), rows[y][x]) << "pixel " << x << "," << y;
      }
    }
  }
}

TEST(QoiDecoder, ARunOfTheStartingPixelFilesItInTheIndex) {
  // 1 x 2 RGBA: a run of the starting pixel (0, 0, 0, 255), then the index slot of its hash, 53.
  // Had the run not filed it, the slot would still hold (0, 0, 0, 0).
  const std::vector<std::uint8_t> bytes = {'q', 'o', 'i', 'f', 0, 0, 0, 1, 0, 0, 0, 2, 4, 0,
                                           0xC0, 53, 0, 0, 0, 0, 0, 0, 0, 1};
  auto picture = decode(bytes, false);
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(testing::pixel_at(*picture, 0, 1), (Samples{0, 0, 0, 255}));
}

TEST(QoiDecoder, DataEndingMidRunOrWithoutItsEndMarkerFails) {
  const auto bytes = own_fixture("own_ops.qoi");
  // Up to the first run's op only: its pixels end in row 1, the rest of the picture is missing.
  const std::vector<std::uint8_t> mid_picture(bytes.begin(), bytes.begin() + 20);
  const std::vector<std::uint8_t> no_marker(bytes.begin(), bytes.end() - 1);
  for (const bool row_by_row : {false, true}) {
    SCOPED_TRACE(row_by_row ? "row by row" : "whole");
    auto cut = decode(mid_picture, row_by_row);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().message, "unexpected end of file");
    auto unmarked = decode(no_marker, row_by_row);
    ASSERT_FALSE(unmarked.has_value());
    EXPECT_EQ(unmarked.error().message, "QOI: missing end marker (truncated file)");
  }
}

TEST(QoiDecoder, DamagedCopiesFailCleanlyOrDecode) {
  const auto bytes = own_fixture("own_ops.qoi");
  testing::expect_damage_handled(decode_qoi, bytes, bytes.size());
}

}  // namespace
}  // namespace vantel::image::codecs
