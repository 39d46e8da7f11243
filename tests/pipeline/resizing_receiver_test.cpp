// The worker's receiver offers a decoder the whole raster at once only when it keeps the picture
// as decoded; a picture on its way into the resampler must come row by row.
#include "pipeline/resizing_receiver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace vantel::pipeline {
namespace {

TEST(ResizingReceiver, OffersAllRowsAtOnceOnlyForAPictureThatKeepsItsSize) {
  const std::optional<request::Resize> same = request::Resize{3, 2, false};
  ResizingReceiver keeping(same, request::OutputFormat::png);
  keeping.start(3, 2, image::PixelLayout::gray8);
  std::uint8_t* raster = keeping.all_rows();
  ASSERT_NE(raster, nullptr);
  std::memcpy(raster, "\x01\x02\x03\x04\x05\x06", 6);
  const image::Picture kept = keeping.finish();
  ASSERT_EQ(kept.width, 3u);
  EXPECT_EQ(std::memcmp(kept.pixels.data(), "\x01\x02\x03\x04\x05\x06", 6), 0);

  const std::optional<request::Resize> smaller = request::Resize{2, 1, false};
  ResizingReceiver resizing(smaller, request::OutputFormat::png);
  resizing.start(3, 2, image::PixelLayout::gray8);
  EXPECT_EQ(resizing.all_rows(), nullptr);

  const std::optional<request::Resize> empty = request::Resize{0, 2, false};
  ResizingReceiver refused(empty, request::OutputFormat::png);
  refused.start(3, 2, image::PixelLayout::gray8);
  EXPECT_TRUE(refused.encoder_refuses());
  EXPECT_EQ(refused.all_rows(), nullptr);
}

}  // namespace
}  // namespace vantel::pipeline
