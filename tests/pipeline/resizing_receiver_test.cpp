#include "pipeline/resizing_receiver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "image/codecs/byte_sink.h"
#include "image/codecs/byte_source.h"
#include "image/codecs/jpeg_decoder.h"
#include "image/codecs/jpeg_encoder.h"
#include "pipeline/resize_step.h"
#include "request/output_formats.h"

namespace vantel::pipeline {
namespace {

using image::Picture;
using image::PixelLayout;
using image::codecs::DecodeBudget;
using image::codecs::MemoryByteSink;
using image::codecs::MemoryByteSource;
using request::OutputFormat;
using request::Resize;

// A JPEG of smooth colour with noise, the kind of picture that is streamed.
std::vector<std::uint8_t> photo_jpeg(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  Picture picture = Picture::allocate(width, height, layout);
  std::mt19937 rng(width * 7919 + height);
  const int channels = image::channel_count(layout);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        picture.row(y)[std::size_t{x} * channels + c] =
            static_cast<std::uint8_t>((x * 255 / width + y * 97 / height + c * 60 + rng() % 24) % 256);
      }
    }
  }
  MemoryByteSink sink;
  EXPECT_TRUE(image::codecs::encode_jpeg(picture, 90, sink).has_value());
  return sink.bytes();
}

// The largest side each format's encoder takes, as the worker passes it to the receiver.
std::uint32_t max_side(OutputFormat format) { return request::traits_of(format).max_side; }

bool same_samples(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.layout == b.layout &&
         a.pixels.size() == b.pixels.size() && std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

// Decoded row by row into the receiver, or decoded whole and then resized: the same picture, for
// shrinks, enlargements, a side of 1, a shrink by more than 6, kept sizes, and the whole picture
// handed over at once.
TEST(ResizingReceiver, GivesThePictureOfDecodingWholeAndResizing) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    PixelLayout layout;
    std::optional<Resize> resize;
  };
  const Case cases[] = {
      {"fit, shrinking", 301, 203, PixelLayout::rgb8, Resize{120, 120, true}},
      {"fit, enlarging", 40, 30, PixelLayout::rgb8, Resize{170, 170, true}},
      {"exact, gray", 97, 64, PixelLayout::gray8, Resize{33, 70, false}},
      {"one row", 120, 80, PixelLayout::rgb8, Resize{50, 1, false}},
      {"one column", 120, 80, PixelLayout::rgb8, Resize{1, 50, false}},
      {"from one row", 64, 1, PixelLayout::rgb8, Resize{20, 9, false}},
      {"shrink by more than 6", 640, 480, PixelLayout::rgb8, Resize{64, 64, true}},
      {"size kept", 50, 40, PixelLayout::rgb8, Resize{50, 40, false}},
      {"no resize", 50, 40, PixelLayout::rgb8, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> jpeg = photo_jpeg(c.width, c.height, c.layout);
    MemoryByteSource whole_source(jpeg);
    DecodeBudget whole_budget;
    auto whole = image::codecs::decode_jpeg(whole_source, whole_budget);
    ASSERT_TRUE(whole.has_value()) << c.name;
    const Picture expected = apply_resize(whole->clone(), c.resize);

    ResizingReceiver streamed(c.resize, max_side(OutputFormat::webp));
    MemoryByteSource source(jpeg);
    DecodeBudget budget;
    ASSERT_TRUE(image::codecs::decode_jpeg(source, budget, streamed).has_value()) << c.name;
    const auto streamed_picture = streamed.finish();
    ASSERT_TRUE(streamed_picture.has_value()) << c.name;
    EXPECT_TRUE(same_samples(*streamed_picture, expected)) << c.name;

    ResizingReceiver handed_whole(c.resize, max_side(OutputFormat::webp));
    handed_whole.take_whole(std::move(*whole));
    const auto whole_picture = handed_whole.finish();
    ASSERT_TRUE(whole_picture.has_value()) << c.name;
    EXPECT_TRUE(same_samples(*whole_picture, expected)) << c.name;
  }
}

// Sizes the output encoder refuses are known from the header; the rows still arrive (a damaged
// file must still fail as such) and are dropped.
TEST(ResizingReceiver, KnowsFromTheHeaderWhenTheEncoderRefusesTheSize) {
  struct Case {
    const char* name;
    Resize resize;
    OutputFormat format;
    bool refuses;
  };
  const Case cases[] = {
      {"zero width", Resize{0, 10, false}, OutputFormat::png, true},
      {"too wide for JPEG", Resize{65501, 2, false}, OutputFormat::jpg, true},
      {"too wide for WebP", Resize{16384, 2, false}, OutputFormat::webp, true},
      {"as wide as JPEG goes", Resize{65500, 2, false}, OutputFormat::jpg, false},
  };
  const std::vector<std::uint8_t> jpeg = photo_jpeg(40, 30, PixelLayout::rgb8);
  for (const Case& c : cases) {
    ResizingReceiver receiver(c.resize, max_side(c.format));
    MemoryByteSource source(jpeg);
    DecodeBudget budget;
    ASSERT_TRUE(image::codecs::decode_jpeg(source, budget, receiver).has_value()) << c.name;
    const auto resized = receiver.finish();
    if (c.refuses) {
      ASSERT_FALSE(resized.has_value()) << c.name;
      EXPECT_EQ(resized.error(), DecodedPictureFailure::encoder_refuses) << c.name;
    } else {
      ASSERT_TRUE(resized.has_value()) << c.name;
      EXPECT_EQ(resized->width, c.resize.width) << c.name;
      EXPECT_EQ(resized->height, c.resize.height) << c.name;
    }
  }
}

// A resized picture that cannot be allocated fails the output, once the input has decoded.
TEST(ResizingReceiver, AResizedPictureBeyondMemoryFailsWhenFinished) {
  const std::vector<std::uint8_t> jpeg = photo_jpeg(8, 8, PixelLayout::rgb8);
  ResizingReceiver receiver(Resize{4294967295u, 4294967295u, false}, max_side(OutputFormat::png));
  MemoryByteSource source(jpeg);
  DecodeBudget budget;
  ASSERT_TRUE(image::codecs::decode_jpeg(source, budget, receiver).has_value());
  const auto resized = receiver.finish();
  ASSERT_FALSE(resized.has_value());
  EXPECT_EQ(resized.error(), DecodedPictureFailure::out_of_memory);
}

// A decoder may write the whole raster at once only into a picture that is kept as decoded; a
// picture on its way into the resampler, or whose size the encoder refuses, comes row by row.
TEST(ResizingReceiver, OffersAllRowsAtOnceOnlyForAPictureThatKeepsItsSize) {
  ResizingReceiver keeping(Resize{3, 2, false}, max_side(OutputFormat::png));
  keeping.start(3, 2, PixelLayout::gray8);
  std::uint8_t* raster = keeping.all_rows();
  ASSERT_NE(raster, nullptr);
  std::memcpy(raster, "\x01\x02\x03\x04\x05\x06", 6);
  const auto kept = keeping.finish();
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->width, 3u);
  EXPECT_EQ(std::memcmp(kept->pixels.data(), "\x01\x02\x03\x04\x05\x06", 6), 0);

  ResizingReceiver resizing(Resize{2, 1, false}, max_side(OutputFormat::png));
  resizing.start(3, 2, PixelLayout::gray8);
  EXPECT_EQ(resizing.all_rows(), nullptr);

  ResizingReceiver refused(Resize{0, 2, false}, max_side(OutputFormat::png));
  refused.start(3, 2, PixelLayout::gray8);
  EXPECT_EQ(refused.all_rows(), nullptr);
  const auto nothing = refused.finish();
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(), DecodedPictureFailure::encoder_refuses);
}

// Rows are resized as they arrive only where that takes no more memory than the decoded picture
// (and a few MiB): not for enlargements, nor for pictures far wider than tall, whose rows of
// sums would dwarf them. Those are decoded whole, which offers all rows at once.
TEST(ResizingReceiver, ResizesWholeWhenStreamingWouldTakeMoreMemoryThanThePicture) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    PixelLayout layout;
    Resize resize;
    bool whole;
  };
  const Case cases[] = {
      {"shrink", 3000, 2000, PixelLayout::rgb8, Resize{300, 300, true}, false},
      {"enlargement", 100, 100, PixelLayout::gray8, Resize{3000, 3000, false}, true},
      {"two million wide, one row", 2000000, 1, PixelLayout::gray8, Resize{64, 64, true}, true},
  };
  for (const Case& c : cases) {
    ResizingReceiver receiver(c.resize, max_side(OutputFormat::png));
    receiver.start(c.width, c.height, c.layout);
    EXPECT_EQ(receiver.all_rows() != nullptr, c.whole) << c.name;
  }
}

}  // namespace
}  // namespace vantel::pipeline
