// Picture: the decoded raster that one file's pipeline works on, from decoding to encoding.
//
// A picture is owned by exactly one thread at a time (the worker converting its file); it is
// moved, never shared. Samples are stored row by row from the top, left to right, the channels of
// a pixel next to each other, in native byte order. Alpha is straight (not premultiplied).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/pixel_memory.h"

namespace vantel::image {

// The ten layouts a picture can have. Gray is one channel; channel order is R, G, B, A.
enum class PixelLayout : std::uint8_t {
  gray8,
  gray_alpha8,
  rgb8,
  rgba8,
  gray16,
  gray_alpha16,
  rgb16,
  rgba16,
  rgb32f,
  rgba32f,
};

enum class SampleType : std::uint8_t { u8, u16, f32 };

constexpr int channel_count(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::gray8:
    case PixelLayout::gray16: return 1;
    case PixelLayout::gray_alpha8:
    case PixelLayout::gray_alpha16: return 2;
    case PixelLayout::rgb8:
    case PixelLayout::rgb16:
    case PixelLayout::rgb32f: return 3;
    case PixelLayout::rgba8:
    case PixelLayout::rgba16:
    case PixelLayout::rgba32f: return 4;
  }
  return 0;
}

constexpr SampleType sample_type(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::gray8:
    case PixelLayout::gray_alpha8:
    case PixelLayout::rgb8:
    case PixelLayout::rgba8: return SampleType::u8;
    case PixelLayout::gray16:
    case PixelLayout::gray_alpha16:
    case PixelLayout::rgb16:
    case PixelLayout::rgba16: return SampleType::u16;
    case PixelLayout::rgb32f:
    case PixelLayout::rgba32f: return SampleType::f32;
  }
  return SampleType::u8;
}

constexpr int bytes_per_sample(PixelLayout layout) {
  switch (sample_type(layout)) {
    case SampleType::u8: return 1;
    case SampleType::u16: return 2;
    case SampleType::f32: return 4;
  }
  return 1;
}

constexpr int bytes_per_pixel(PixelLayout layout) {
  return channel_count(layout) * bytes_per_sample(layout);
}

constexpr bool has_alpha(PixelLayout layout) {
  return layout == PixelLayout::gray_alpha8 || layout == PixelLayout::rgba8 ||
         layout == PixelLayout::gray_alpha16 || layout == PixelLayout::rgba16 ||
         layout == PixelLayout::rgba32f;
}

constexpr bool is_gray(PixelLayout layout) { return channel_count(layout) <= 2; }

// Raster bytes of a picture of this size and layout. The largest sizes do not fit in 64 bits
// (4294967295 squared times 16); they give UINT64_MAX, which no budget or allocation accepts.
constexpr std::uint64_t raster_bytes(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  const std::uint64_t pixels = std::uint64_t{width} * std::uint64_t{height};
  const auto per_pixel = static_cast<std::uint64_t>(bytes_per_pixel(layout));
  if (pixels > UINT64_MAX / per_pixel) return UINT64_MAX;
  return pixels * per_pixel;
}

// Sample reduction to 8 bits, used wherever a 16-bit or float sample becomes an 8-bit one.
// 16-bit: (v + 128) div 257, which is v * 255 / 65535 rounded to nearest.
constexpr std::uint8_t reduce_u16_to_u8(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} + 128u) / 257u);
}

// Float: 255 for f >= 1 or NaN, else round(max(f, 0) * 255) in 32-bit float, halves away from zero.
inline std::uint8_t reduce_f32_to_u8(float f) {
  if (!(f < 1.0f)) return 255;  // also catches NaN
  const float scaled = (f > 0.0f ? f : 0.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::round(scaled));
}

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::rgba8;
  PixelBuffer pixels;

  // A picture of this size and layout with uninitialised samples. Throws std::bad_alloc when the
  // memory cannot be had, also for sizes whose byte count does not fit in the address space.
  static Picture allocate(std::uint32_t width, std::uint32_t height, PixelLayout layout);
  // An independent copy of the samples.
  Picture clone() const;

  std::size_t row_bytes() const { return std::size_t{width} * std::size_t(bytes_per_pixel(layout)); }
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + std::size_t{y} * row_bytes(); }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + std::size_t{y} * row_bytes(); }

  // Typed views of all samples; T must match sample_type(layout) (uint8_t, uint16_t or float).
  template <class T>
  std::span<T> samples() {
    return {reinterpret_cast<T*>(pixels.data()), pixels.size() / sizeof(T)};
  }
  template <class T>
  std::span<const T> samples() const {
    return {reinterpret_cast<const T*>(pixels.data()), pixels.size() / sizeof(T)};
  }
};

}  // namespace vantel::image
