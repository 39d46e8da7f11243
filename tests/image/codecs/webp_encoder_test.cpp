/*
 * Checks the WebP encoder by decoding what it writes with libwebp. Every layout must come out as a
 * lossless bitstream that decodes to the colour expected after conversion to 8-bit RGBA. Sides out
 * of range must be refused before any byte reaches the sink, the largest accepted side must still
 * encode, and a failing sink's own message must come back as the encoder's error.
 * expected_webp_pixel is the reference that each decoded pixel is compared with.
 */
#include "image/codecs/webp_encoder.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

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

// What the WebP file must hold for a pixel of this colour: gray as equal colour channels, and
// opaque where the layout has no alpha.
Rgba8 expected_webp_pixel(PixelLayout layout, const Rgba8& colour) {
  // A layout without alpha must decode fully opaque, whatever alpha the source colour had.
  const std::uint8_t alpha = has_alpha(layout) ? colour[3] : 255;
  // For gray layouts only the colour's first channel is compared, repeated into R, G and B.
  if (is_gray(layout)) return {colour[0], colour[0], colour[0], alpha};
  return {colour[0], colour[1], colour[2], alpha};
}

TEST(WebpEncoder, StoresEveryLayoutLosslesslyAfterItsConversion) {
  constexpr std::uint32_t WIDTH = 13;
  constexpr std::uint32_t HEIGHT = 7;
  for (PixelLayout layout : ALL_LAYOUTS) {
    SCOPED_TRACE(layout_name(layout));
    const Picture picture = make_picture(layout, WIDTH, HEIGHT, varied_colour);
    MemoryByteSink sink;
    ASSERT_TRUE(encode_webp(picture, sink).has_value());
    const auto& bytes = sink.bytes();
    ASSERT_GE(bytes.size(), 16u);
    // Bytes 12 to 15 follow the 12-byte RIFF header ("RIFF", size, "WEBP") and name the first
    // chunk.
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8L");  // lossless bitstream

    int width = 0;
    int height = 0;
    // libwebp allocates the RGBA buffer, width × height × 4 bytes, and it is released with
    // WebPFree below.
    std::uint8_t* decoded = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(width, int(WIDTH));
    ASSERT_EQ(height, int(HEIGHT));
    int mismatches = 0;
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
      for (std::uint32_t x = 0; x < WIDTH; ++x) {
        // Four bytes a pixel, rows WIDTH pixels apart: pixel (2, 1) starts at (13 + 2) × 4 = 60.
        const std::uint8_t* got = decoded + (y * WIDTH + x) * 4;
        const Rgba8 want = expected_webp_pixel(layout, varied_colour(x, y));
        // Every mismatch is counted, but only the first three are reported, so a wholly wrong
        // layout fails without flooding the log.
        if (Rgba8{got[0], got[1], got[2], got[3]} != want && mismatches++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(got[0]) << " " << int(got[1]) << " "
                        << int(got[2]) << " " << int(got[3]) << ", want " << int(want[0]) << " "
                        << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
        }
      }
    }
    WebPFree(decoded);
  }
}

TEST(WebpEncoder, RefusesSidesOutsideItsRangeBeforeWriting) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
  };
  // 16384 itself is beyond what libwebp can store.
  const Case cases[] = {{0, 4}, {4, 0}, {16384, 1}, {16385, 1}, {1, 16384}};
  // The cases are a zero side on either axis and sides of 16384 or more on either axis.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Picture picture = make_picture(PixelLayout::gray8, c.width, c.height, varied_colour);
    MemoryByteSink sink;
    EXPECT_FALSE(encode_webp(picture, sink).has_value());
    // An empty sink shows that the size check runs before the header is written.
    EXPECT_TRUE(sink.bytes().empty());
  }
}

TEST(WebpEncoder, WritesTheLargestSideItAccepts) {
  // A picture WEBP_MAX_SIDE wide must encode; WebPGetInfo then reads the sides back from the
  // header without decoding the pixels.
  const Picture picture = make_picture(PixelLayout::rgb8, WEBP_MAX_SIDE, 2, varied_colour);
  MemoryByteSink sink;
  ASSERT_TRUE(encode_webp(picture, sink).has_value());
  int width = 0;
  int height = 0;
  ASSERT_TRUE(WebPGetInfo(sink.bytes().data(), sink.bytes().size(), &width, &height));
  EXPECT_EQ(width, int(WEBP_MAX_SIDE));
  EXPECT_EQ(height, 2);
}

TEST(WebpEncoder, ReportsTheSinksErrorWhenAWriteFails) {
  const Picture picture = make_picture(PixelLayout::rgba8, 64, 64, varied_colour);
  testing::FailingSink sink(10);
  const auto result = encode_webp(picture, sink);
  ASSERT_FALSE(result.has_value());
  // The encoder must pass on the sink's message unchanged instead of replacing it.
  EXPECT_EQ(result.error().message, "sink is full");
}

}  // namespace
}  // namespace vantel::image::codecs
