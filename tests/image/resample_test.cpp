#include "image/resample.h"
#include "image/resample_weights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "support/random_picture.h"
#include "support/vector_widths.h"

namespace vantel::image {
namespace {

constexpr std::uint32_t SIDE_MAX = 4294967295u;

TEST(FitSize, FitsIntoTheBoxKeepingTheAspectRatio) {
  struct Case {
    std::uint32_t width, height, box_width, box_height;
    PictureSize expected;
  };
  const Case cases[] = {
      {1600, 1200, 800, 800, {800, 600}},
      {1600, 1200, 3200, 3200, {3200, 2400}},
      {400, 200, 12, 12, {12, 6}},
      {4, 2, 5, 5, {5, 3}},  // 2.5 rounds away from zero
      {1000, 3, 40, 40, {40, 1}},
      {1600, 1200, 0, 500, {1, 1}},
      {1600, 1200, 0, 0, {1, 1}},
      {10, 5, 10, 10, {10, 5}},
      {7, 9, 7, 9, {7, 9}},
      // The widest boxes: no side overflows or wraps.
      {1, 1, SIDE_MAX, SIDE_MAX, {SIDE_MAX, SIDE_MAX}},
      {1, 2, SIDE_MAX, SIDE_MAX, {2147483648u, SIDE_MAX}},
      {2, 1, SIDE_MAX, SIDE_MAX, {SIDE_MAX, 2147483648u}},
      {SIDE_MAX, SIDE_MAX, 1, 1, {1, 1}},
      {SIDE_MAX, 1, 2, SIDE_MAX, {2, 1}},
      // A side of 0: its quotient is infinite or not a number, so the other quotient decides.
      {0, 100, 50, 50, {1, 50}},
      {0, 100, 0, 50, {1, 50}},
      {0, 0, 50, 50, {1, 1}},
      {0, 0, 0, 0, {0, 0}},  // the box equals the size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_size(c.width, c.height, c.box_width, c.box_height), c.expected)
        << c.width << "x" << c.height << " into " << c.box_width << "x" << c.box_height;
  }
}

// ---------------------------------------------------------------------------------------------
// A plain reference of the resampling, written from its definition and nothing else: a full
// W x h float intermediate and the weights recomputed for every sample. Its float choices are
// the resampler's documented ones: everything in 32-bit float, the kernel argument taken as
// (j - (c - 0.5)) / s.

float reference_kernel(float x) {
  const auto sinc = [](float t) { return t == 0.0f ? 1.0f : std::sin(t * 3.14159265358979f) / (t * 3.14159265358979f); };
  return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
}

// The weights of target index i of a pass from n to m samples, and its first source index.
std::vector<float> reference_weights(std::uint32_t n, std::uint32_t m, std::uint32_t i, std::int64_t& first) {
  const float r = float(n) / float(m);
  const float s = std::max(r, 1.0f);
  const float support = 3.0f * s;
  const float c = (float(i) + 0.5f) * r;
  first = std::clamp<std::int64_t>(std::int64_t(std::floor(c - support)), 0, std::int64_t(n) - 1);
  std::int64_t end = std::min<std::int64_t>(std::int64_t(std::ceil(c + support)), n);
  end = std::max(end, first + 1);
  std::vector<float> weights;
  float sum = 0.0f;
  for (std::int64_t j = first; j < end; ++j) {
    weights.push_back(reference_kernel((float(j) - (c - 0.5f)) / s));
    sum += weights.back();
  }
  for (float& w : weights) w /= sum;
  return weights;
}

template <class T>
T reference_store(float v) {
  if constexpr (std::is_same_v<T, float>) {
    return std::clamp(v, 0.0f, 1.0f);
  } else {
    return T(std::round(std::clamp(v, 0.0f, float(std::numeric_limits<T>::max()))));
  }
}

template <class T>
std::vector<T> reference_resize(const std::vector<T>& source, std::uint32_t W, std::uint32_t H, int channels,
                                std::uint32_t w, std::uint32_t h) {
  std::vector<float> vertical(std::size_t(W) * h * channels);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::int64_t first = 0;
    const std::vector<float> weights = reference_weights(H, h, y, first);
    for (std::uint32_t x = 0; x < W; ++x) {
      for (int ch = 0; ch < channels; ++ch) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < weights.size(); ++k) {
          sum += float(source[((first + k) * W + x) * channels + ch]) * weights[k];
        }
        vertical[(std::size_t(y) * W + x) * channels + ch] = sum;
      }
    }
  }
  std::vector<T> result(std::size_t(w) * h * channels);
  for (std::uint32_t x = 0; x < w; ++x) {
    std::int64_t first = 0;
    const std::vector<float> weights = reference_weights(W, w, x, first);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (int ch = 0; ch < channels; ++ch) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < weights.size(); ++k) {
          sum += vertical[(std::size_t(y) * W + first + k) * channels + ch] * weights[k];
        }
        result[(std::size_t(y) * w + x) * channels + ch] = reference_store<T>(sum);
      }
    }
  }
  return result;
}

// The resampler's weights are the reference's floats bit for bit, for windows of every length
// (enlargements, shrinks, windows of several blocks of taps) and for source indices past 2^24 and
// past 2^31, where integer to float conversion rounds.
TEST(AxisSampling, WeightsAreTheReferenceFloatsExactly) {
  struct Case {
    std::uint32_t n, m, i;
  };
  const Case cases[] = {{17, 5, 0},         {17, 5, 4},       {5, 17, 9},          {1000, 3, 1},
                        {7000000, 64, 31},  {30000000, 29999999, 29999990},
                        {3000000000u, 2999999000u, 2999998990u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " to " + std::to_string(c.m) + ", index " + std::to_string(c.i));
    std::int64_t first = 0;
    const std::vector<float> expected = reference_weights(c.n, c.m, c.i, first);
    const AxisSampling axis(c.n, c.m);
    const SourceWindow window = axis.window(c.i);
    ASSERT_EQ(window.first, first);
    ASSERT_EQ(window.count, expected.size());
    std::vector<float> actual(window.count);
    axis.weights(c.i, window, actual.data());
    EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size() * sizeof(float)), 0);
  }
}

// ---------------------------------------------------------------------------------------------

using testing::ALL_LAYOUTS;
using testing::random_picture;

template <class T>
void expect_matches_reference(const Picture& source, const Picture& result, std::uint32_t w, std::uint32_t h,
                              const std::string& label) {
  const auto src = source.samples<T>();
  const std::vector<T> expected = reference_resize<T>(std::vector<T>(src.begin(), src.end()), source.width,
                                                      source.height, channel_count(source.layout), w, h);
  const auto actual = result.samples<T>();
  ASSERT_EQ(actual.size(), expected.size()) << label;
  std::size_t mismatches = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const bool same = std::is_same_v<T, float> ? std::fabs(float(actual[k]) - float(expected[k])) <= 1e-6f
                                               : actual[k] == expected[k];
    if (!same && ++mismatches <= 3) {
      ADD_FAILURE() << label << " sample " << k << ": got " << +actual[k] << ", reference " << +expected[k];
    }
  }
  EXPECT_EQ(mismatches, 0u) << label;
}

// Resizes `source` to w x h and checks the result against the plain reference in the source's
// sample type.
void expect_resize_matches_reference(const Picture& source, std::uint32_t w, std::uint32_t h,
                                     const std::string& label) {
  const Picture result = resize_to_size(source, w, h);
  ASSERT_EQ(result.width, w) << label;
  ASSERT_EQ(result.height, h) << label;
  ASSERT_EQ(result.layout, source.layout) << label;
  switch (sample_type(source.layout)) {
    case SampleType::u8: expect_matches_reference<std::uint8_t>(source, result, w, h, label); break;
    case SampleType::u16: expect_matches_reference<std::uint16_t>(source, result, w, h, label); break;
    case SampleType::f32: expect_matches_reference<float>(source, result, w, h, label); break;
  }
}

// Every layout, each case taken both by the paths this processor chooses and by the plain ones.
// The shrinks of 150 x 200 and 70 x 400 make a group of target rows span about 31 and 73 source
// rows: the first is summed from rows held in pieces (several pieces per row, and a tail that
// fills no whole block), the second, beyond what is held, a source row at a time.
TEST(ResizeToSize, MatchesThePlainReferenceForEveryLayout) {
  struct Case {
    std::uint32_t W, H, w, h;
  };
  const Case cases[] = {
      {17, 13, 5, 4},   {5, 4, 17, 13},  {64, 48, 31, 97}, {3, 7, 1000, 1}, {1000, 1, 3, 7},
      {1, 40, 1, 9},    {40, 1, 9, 1},   {1, 1, 5, 3},     {9, 1, 9, 5},    {200, 3, 7, 3},
      {2, 2, 1, 1},     {23, 29, 23, 11}, {6, 5, 100, 2},  {150, 200, 40, 60}, {70, 400, 9, 50},
  };
  for (const VectorWidth widest : testing::ALL_VECTOR_WIDTHS) {
    limit_vector_width(widest);
    std::mt19937 rng(20240611);
    for (PixelLayout layout : ALL_LAYOUTS) {
      for (const Case& c : cases) {
        const Picture source = random_picture(c.W, c.H, layout, rng);
        const std::string label = testing::vector_width_name(widest) + "layout " + std::to_string(int(layout)) +
                                  ", " + std::to_string(c.W) + "x" + std::to_string(c.H) + " to " +
                                  std::to_string(c.w) + "x" + std::to_string(c.h);
        expect_resize_matches_reference(source, c.w, c.h, label);
      }
    }
  }
  limit_vector_width(VectorWidth::avx512);
}

// Sources wider than one band of the horizontal pass: many bands of many columns, bands of one
// column whose window alone is wider than a band (summed in pieces), a band that ends with the
// picture a column after the last full one, an enlargement, and a shrink whose weight table would
// be large enough to be worked out again for every group; each against the plain reference on
// every path. The first case takes every arrangement of channels that the kernels have; the
// others, whose bands do not depend on the channels, one and four channels.
TEST(ResizeToSize, WideSourcesResampledInBandsMatchThePlainReference) {
  struct Case {
    std::uint32_t W, H, w, h;
    bool few_layouts = true;
  };
  const Case cases[] = {
      {70001, 2, 301, 3, false}, {40000, 3, 1, 2}, {33001, 2, 5, 1}, {33000, 1, 34001, 2}, {200000, 1, 5, 1}};
  const PixelLayout layouts[] = {PixelLayout::gray8, PixelLayout::rgba32f, PixelLayout::gray_alpha16,
                                 PixelLayout::rgb8, PixelLayout::rgba8};
  for (const VectorWidth widest : testing::ALL_VECTOR_WIDTHS) {
    limit_vector_width(widest);
    std::mt19937 rng(20261215);
    for (std::size_t l = 0; l < std::size(layouts); ++l) {
      const PixelLayout layout = layouts[l];
      for (const Case& c : cases) {
        if (c.few_layouts && l >= 2) continue;
        const Picture source = random_picture(c.W, c.H, layout, rng);
        const std::string label = testing::vector_width_name(widest) + "layout " + std::to_string(int(layout)) +
                                  ", " + std::to_string(c.W) + "x" + std::to_string(c.H) + " to " +
                                  std::to_string(c.w) + "x" + std::to_string(c.h);
        expect_resize_matches_reference(source, c.w, c.h, label);
      }
    }
  }
  limit_vector_width(VectorWidth::avx512);
}

// A hard edge makes Lanczos ring past both ends of the range: the result must be clamped to the
// layout's range and keep the layout, with integers rounded rather than truncated.
TEST(ResizeToSize, ClampsRingingToTheLayoutRange) {
  struct Case {
    PixelLayout layout;
    float low, high;
  };
  for (const Case& c : {Case{PixelLayout::gray8, 0, 255}, Case{PixelLayout::gray16, 0, 65535},
                        Case{PixelLayout::rgb32f, 0, 1}}) {
    Picture edge = Picture::allocate(8, 1, c.layout);
    const int samples_per_pixel = channel_count(c.layout);
    for (int x = 0; x < 8; ++x) {
      for (int ch = 0; ch < samples_per_pixel; ++ch) {
        const float v = x < 4 ? c.low : c.high;
        const std::size_t k = std::size_t(x) * samples_per_pixel + ch;
        switch (sample_type(c.layout)) {
          case SampleType::u8: edge.samples<std::uint8_t>()[k] = std::uint8_t(v); break;
          case SampleType::u16: edge.samples<std::uint16_t>()[k] = std::uint16_t(v); break;
          case SampleType::f32: edge.samples<float>()[k] = v; break;
        }
      }
    }
    const Picture result = resize_to_size(edge, 40, 1);
    ASSERT_EQ(result.layout, c.layout);
    std::vector<float> values;
    for (std::uint32_t x = 0; x < 40; ++x) {
      switch (sample_type(c.layout)) {
        case SampleType::u8: values.push_back(result.samples<std::uint8_t>()[x]); break;
        case SampleType::u16: values.push_back(result.samples<std::uint16_t>()[x]); break;
        case SampleType::f32: values.push_back(result.samples<float>()[x * 3]); break;
      }
    }
    // Ringing reaches past both ends: the extremes sit exactly on the range's bounds.
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), c.low) << int(c.layout);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), c.high) << int(c.layout);
    // Some samples lie strictly between, so the edge was really resampled.
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&](float v) { return v > c.low && v < c.high; }));
  }
}

// Colour under alpha 0 still counts with its full weight: colour channels are filtered without
// regard to alpha.
TEST(ResizeToSize, FiltersAlphaWithoutPremultiplying) {
  Picture picture = Picture::allocate(4, 1, PixelLayout::rgba8);
  const std::uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255};
  std::memcpy(picture.pixels.data(), pixels, sizeof pixels);
  Picture opaque = picture.clone();
  for (std::uint32_t x = 0; x < 4; ++x) opaque.samples<std::uint8_t>()[x * 4 + 3] = 255;

  const Picture result = resize_to_size(picture, 1, 1);
  const Picture opaque_result = resize_to_size(opaque, 1, 1);
  const auto px = result.samples<std::uint8_t>();
  EXPECT_EQ(px[0], 128);  // half red, though the red half is fully transparent
  EXPECT_EQ(px[2], 128);
  EXPECT_EQ(px[3], 128);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(px[ch], opaque_result.samples<std::uint8_t>()[ch]) << ch;
}

TEST(ResizeToSize, EqualSizeGivesAnUnchangedCopy) {
  std::mt19937 rng(7);
  Picture source = random_picture(13, 5, PixelLayout::rgba32f, rng);
  source.samples<float>()[0] = std::numeric_limits<float>::quiet_NaN();
  const Picture copy = resize_to_size(source, 13, 5);
  ASSERT_EQ(copy.pixels.size(), source.pixels.size());
  EXPECT_NE(copy.pixels.data(), source.pixels.data());
  EXPECT_EQ(std::memcmp(copy.pixels.data(), source.pixels.data(), source.pixels.size()), 0);
}

TEST(ResizeToSize, ZeroSidesGiveEmptyPictures) {
  std::mt19937 rng(3);
  const Picture source = random_picture(6, 4, PixelLayout::rgb16, rng);
  struct Case {
    std::uint32_t width, height;
  };
  for (const Case& c : {Case{0, 5}, Case{5, 0}, Case{0, 0}}) {
    const Picture result = resize_to_size(source, c.width, c.height);
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    EXPECT_EQ(result.layout, PixelLayout::rgb16);
    EXPECT_EQ(result.pixels.size(), 0u);
  }
  // A source without samples has nothing to resample: its empty side stays empty.
  const Picture empty = Picture::allocate(0, 3, PixelLayout::gray8);
  const Picture from_empty = resize_to_size(empty, 5, 6);
  EXPECT_EQ(from_empty.width, 0u);
  EXPECT_EQ(from_empty.height, 6u);
  EXPECT_EQ(from_empty.pixels.size(), 0u);
}

TEST(ResizeToSize, ARasterBeyondTheAddressRangeIsAnAllocationFailure) {
  const Picture source = Picture::allocate(1, 1, PixelLayout::rgba32f);
  EXPECT_THROW(resize_to_size(source, SIDE_MAX, SIDE_MAX), std::bad_alloc);
}

}  // namespace
}  // namespace vantel::image
