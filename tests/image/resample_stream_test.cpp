#include "image/resample_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "image/resample.h"
#include "support/random_picture.h"
#include "support/vector_widths.h"

namespace vantel::image {
namespace {

using testing::ALL_LAYOUTS;
using testing::random_picture;

// The picture resized by feeding its rows one at a time. Each ring slot is filled with a marker
// pattern first, so a target row made before its source rows were all written, or from a slot
// already handed to a later row, shows up as a wrong sample.
Picture resize_row_by_row(const Picture& source, std::uint32_t width, std::uint32_t height) {
  RowStreamResize stream(source.width, source.height, source.layout, width, height);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    std::uint8_t* row = stream.source_row(y);
    std::memset(row, 0x7F, source.row_bytes());
    std::memcpy(row, source.row(y), source.row_bytes());
  }
  return stream.finish();
}

// Both ways of resizing make the same bytes, on the vector paths this processor offers and on the
// plain ones: shrinks, enlargements, a side of 1 either way, a shrink by more than 6 (whose
// groups span more source rows than the vertical pass holds at once) and a height kept while the
// width changes.
TEST(RowStreamResize, GivesTheSamplesOfTheWholePictureResize) {
  struct Case {
    std::uint32_t W, H, w, h;
  };
  const Case cases[] = {
      {40, 30, 19, 14},  {19, 14, 40, 30}, {1, 40, 1, 9},  {40, 1, 9, 1},   {1, 1, 5, 3},    {7, 50, 3, 1},
      {3, 1, 8, 60},     {90, 700, 12, 97}, {64, 48, 64, 20}, {31, 5, 31, 23}, {200, 9, 20, 2},
  };
  for (const VectorWidth widest : testing::ALL_VECTOR_WIDTHS) {
    limit_vector_width(widest);
    std::mt19937 rng(20261215);
    for (PixelLayout layout : ALL_LAYOUTS) {
      for (const Case& c : cases) {
        const std::string label = testing::vector_width_name(widest) + "layout " + std::to_string(int(layout)) +
                                  ", " + std::to_string(c.W) + "x" + std::to_string(c.H) + " to " +
                                  std::to_string(c.w) + "x" + std::to_string(c.h);
        const Picture source = random_picture(c.W, c.H, layout, rng);
        const Picture whole = resize_to_size(source, c.w, c.h);
        const Picture streamed = resize_row_by_row(source, c.w, c.h);
        ASSERT_EQ(streamed.width, c.w) << label;
        ASSERT_EQ(streamed.height, c.h) << label;
        ASSERT_EQ(streamed.layout, layout) << label;
        ASSERT_EQ(streamed.pixels.size(), whole.pixels.size()) << label;
        EXPECT_EQ(std::memcmp(streamed.pixels.data(), whole.pixels.data(), whole.pixels.size()), 0) << label;
      }
    }
  }
  limit_vector_width(VectorWidth::avx512);
}

// The point of streaming: a shrink holds a band of source rows, not the picture; a picture too
// short for a band holds all of it.
TEST(RowStreamResize, HoldsOnlyTheRowsThatLaterTargetRowsNeed) {
  struct Case {
    std::uint32_t W, H, w, h;
    std::uint32_t most_held;
  };
  // 3000 -> 1440 rows: a group of four target rows reads about 4 x 2.08 + 12.5 source rows.
  const Case cases[] = {{8, 3000, 4, 1440, 22}, {8, 3000, 8, 6000, 8}, {8, 5, 8, 2, 5}};
  for (const Case& c : cases) {
    RowStreamResize stream(c.W, c.H, PixelLayout::rgb8, c.w, c.h);
    EXPECT_LE(stream.held_source_rows(), c.most_held) << c.H << " to " << c.h;
    EXPECT_GE(stream.held_source_rows(), std::min<std::uint32_t>(c.H, 6)) << c.H << " to " << c.h;
  }
}

}  // namespace
}  // namespace vantel::image
