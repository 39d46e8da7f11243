#include "image/resample_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace vantel::image {

namespace {

constexpr float PI_F = 3.14159265358979323846f;
constexpr float LANCZOS_LOBES = 3.0f;

// Taps whose kernel values are worked out together: the arguments and the quotients of a block
// run as vector loops, and only the sines are library calls one by one.
constexpr std::uint32_t KERNEL_BLOCK = 256;

}  // namespace

AxisSampling::AxisSampling(std::uint32_t source_count, std::uint32_t target_count)
    : source_count_(source_count),
      ratio_(static_cast<float>(source_count) / static_cast<float>(target_count)),
      scale_(std::max(ratio_, 1.0f)),
      support_(LANCZOS_LOBES * scale_) {}

SourceWindow AxisSampling::window(std::uint32_t target_index) const {
  const float centre = centre_of(target_index);
  const std::int64_t last_index = std::int64_t{source_count_} - 1;
  const std::int64_t first =
      std::clamp(static_cast<std::int64_t>(std::floor(centre - support_)), std::int64_t{0}, last_index);
  std::int64_t end = std::min(static_cast<std::int64_t>(std::ceil(centre + support_)),
                              std::int64_t{source_count_});
  end = std::max(end, first + 1);
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)};
}

// The Lanczos-3 kernel at x = (j - (c - 0.5)) / s: sinc(x) * sinc(x / 3) for |x| < 3, else 0,
// with sinc(t) = sin(t * pi) / (t * pi) and sinc(0) = 1, each step one float operation as written
// here, so that the weights are the same floats however the loops are compiled.
void AxisSampling::weights(std::uint32_t target_index, SourceWindow window, float* weights) const {
  const float edge_centre = centre_of(target_index) - 0.5f;
  float x[KERNEL_BLOCK], third[KERNEL_BLOCK], x_pi[KERNEL_BLOCK], third_pi[KERNEL_BLOCK];
  float sine[KERNEL_BLOCK], third_sine[KERNEL_BLOCK];
  float sum = 0.0f;
  for (std::uint32_t base = 0; base < window.count; base += KERNEL_BLOCK) {
    const std::uint32_t n = std::min(KERNEL_BLOCK, window.count - base);
    // Indices below 2^31 convert as signed integers, which vector loops can do; both conversions
    // round the same integer to the same float.
    const std::uint32_t first = window.first + base;
    if (first + n <= std::uint32_t{INT32_MAX}) {
      for (std::uint32_t k = 0; k < n; ++k) x[k] = static_cast<float>(static_cast<std::int32_t>(first + k));
    } else {
      for (std::uint32_t k = 0; k < n; ++k) x[k] = static_cast<float>(first + k);
    }
    for (std::uint32_t k = 0; k < n; ++k) {
      x[k] = (x[k] - edge_centre) / scale_;
      third[k] = x[k] / LANCZOS_LOBES;
      x_pi[k] = x[k] * PI_F;
      third_pi[k] = third[k] * PI_F;
    }
    for (std::uint32_t k = 0; k < n; ++k) {
      const bool in_lobes = std::fabs(x[k]) < LANCZOS_LOBES;
      sine[k] = in_lobes && x[k] != 0.0f ? std::sin(x_pi[k]) : 0.0f;
      third_sine[k] = in_lobes && third[k] != 0.0f ? std::sin(third_pi[k]) : 0.0f;
    }
    float* const out = weights + base;
    for (std::uint32_t k = 0; k < n; ++k) {
      const float sinc = x[k] == 0.0f ? 1.0f : sine[k] / x_pi[k];
      const float third_sinc = third[k] == 0.0f ? 1.0f : third_sine[k] / third_pi[k];
      out[k] = std::fabs(x[k]) < LANCZOS_LOBES ? sinc * third_sinc : 0.0f;
    }
    for (std::uint32_t k = 0; k < n; ++k) sum += out[k];
  }
  for (std::uint32_t k = 0; k < window.count; ++k) weights[k] /= sum;
}

float AxisSampling::centre_of(std::uint32_t target_index) const {
  return (static_cast<float>(target_index) + 0.5f) * ratio_;
}

ColumnWeights::ColumnWeights(std::uint32_t source_width, std::uint32_t target_width)
    : ColumnWeights(AxisSampling(source_width, target_width), 0, target_width) {}

ColumnWeights::ColumnWeights(const AxisSampling& axis, std::uint32_t first_x, std::uint32_t end_x) {
  assign(axis, first_x, end_x);
}

void ColumnWeights::assign(const AxisSampling& axis, std::uint32_t first_x, std::uint32_t end_x) {
  // Windows move forward with the column, so the band's first window starts its source span.
  const std::uint32_t source_first = axis.window(first_x).first;
  stride_ = 0;
  windows_.resize(end_x - first_x);
  for (std::uint32_t x = first_x; x < end_x; ++x) {
    const SourceWindow window = axis.window(x);
    windows_[x - first_x] = {window.first - source_first, window.count};
    stride_ = std::max<std::size_t>(stride_, window.count);
  }
  // Each column's weights are written in full, so only the zeros after its window need filling.
  weights_.resize(checked_product(stride_, windows_.size()));
  for (std::uint32_t x = first_x; x < end_x; ++x) {
    const SourceWindow window = windows_[x - first_x];
    float* const column = weights_.data() + std::size_t{x - first_x} * stride_;
    axis.weights(x, {window.first + source_first, window.count}, column);
    std::fill(column + window.count, column + stride_, 0.0f);
  }
}

std::size_t checked_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) throw std::bad_alloc();
  return product;
}

}  // namespace vantel::image
