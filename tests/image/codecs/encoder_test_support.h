// Pictures with known samples and sinks with known failures, shared by the encoder tests.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "image/codecs/byte_sink.h"
#include "image/picture.h"

namespace vantel::image::codecs::testing {

using Rgba8 = std::array<std::uint8_t, 4>;
// The colour of pixel (x, y) as 8-bit R, G, B, A; a gray layout takes R as its gray value.
using PixelFunction = std::function<Rgba8(std::uint32_t x, std::uint32_t y)>;

inline constexpr PixelLayout ALL_LAYOUTS[] = {
    PixelLayout::gray8,  PixelLayout::gray_alpha8,  PixelLayout::rgb8,  PixelLayout::rgba8,  PixelLayout::gray16,
    PixelLayout::gray_alpha16, PixelLayout::rgb16, PixelLayout::rgba16, PixelLayout::rgb32f, PixelLayout::rgba32f};

inline const char* layout_name(PixelLayout layout) {
  static constexpr const char* NAMES[] = {"gray8",        "gray_alpha8", "rgb8",   "rgba8",  "gray16",
                                          "gray_alpha16", "rgb16",       "rgba16", "rgb32f", "rgba32f"};
  return NAMES[static_cast<int>(layout)];
}

// A picture of `layout` whose samples reduce to exactly the 8-bit values `colour` gives. Wider
// samples are not plain multiples: a 16-bit sample is v * 257 + d with d in -128..128, and a
// float is (v + j) / 255 with |j| < 0.5, so a reduction other than the rounding one shows.
inline Picture make_picture(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                            const PixelFunction& colour) {
  Picture picture = Picture::allocate(width, height, layout);
  const int channels = channel_count(layout);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba8 rgba = colour(x, y);
      for (int c = 0; c < channels; ++c) {
        // Gray with alpha keeps its alpha in the second channel.
        const std::uint8_t v = (channels == 2 && c == 1) ? rgba[3] : rgba[c];
        const std::size_t index = (std::size_t{y} * width + x) * channels + c;
        const int spread = int((x * 37 + y * 11 + c * 5) % 257) - 128;
        switch (sample_type(layout)) {
          case SampleType::u8: picture.samples<std::uint8_t>()[index] = v; break;
          case SampleType::u16: {
            const int wide = std::clamp(v * 257 + spread, 0, 65535);
            picture.samples<std::uint16_t>()[index] = static_cast<std::uint16_t>(wide);
            break;
          }
          case SampleType::f32:
            picture.samples<float>()[index] = (float(v) + float(spread) / 270.0f) / 255.0f;
            break;
        }
      }
    }
  }
  return picture;
}

// Accepts the first `capacity` bytes, then fails every write.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(std::size_t capacity) : capacity_(capacity) {}
  std::expected<void, ImageError> write(std::span<const std::uint8_t> bytes) override {
    if (taken_ + bytes.size() > capacity_) return std::unexpected(ImageError{"sink is full"});
    taken_ += bytes.size();
    return {};
  }
  std::size_t taken() const { return taken_; }

 private:
  std::size_t capacity_;
  std::size_t taken_ = 0;
};

// A colour per pixel that varies everywhere, so swapped rows or channels show; every fourth pixel
// is fully transparent in a colour that is not black.
inline Rgba8 varied_colour(std::uint32_t x, std::uint32_t y) {
  const auto r = static_cast<std::uint8_t>(x * 29 + y * 7);
  const auto g = static_cast<std::uint8_t>(x * 3 + y * 53 + 90);
  const auto b = static_cast<std::uint8_t>(255 - x * 11 - y * 17);
  const std::uint8_t a = (x + y) % 4 == 0 ? 0 : static_cast<std::uint8_t>(x * 41 + y * 13 + 1);
  return {r, g, b, a};
}

}  // namespace vantel::image::codecs::testing
