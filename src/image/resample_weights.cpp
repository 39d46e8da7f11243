#include "image/resample_weights.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vantel::image {

namespace {

constexpr float PI_F = 3.14159265358979323846f;
constexpr float LANCZOS_LOBES = 3.0f;

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float a = x * PI_F;
  return std::sin(a) / a;
}

float lanczos3(float x) {
  if (!(std::fabs(x) < LANCZOS_LOBES)) return 0.0f;
  return sinc(x) * sinc(x / LANCZOS_LOBES);
}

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

void AxisSampling::weights(std::uint32_t target_index, SourceWindow window, float* weights) const {
  const float edge_centre = centre_of(target_index) - 0.5f;
  float sum = 0.0f;
  for (std::uint32_t k = 0; k < window.count; ++k) {
    const float j = static_cast<float>(window.first + k);
    weights[k] = lanczos3((j - edge_centre) / scale_);
    sum += weights[k];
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
  // Windows move forward with the column, so the band's first window starts its source span and
  // the farthest end closes it.
  first_x_ = first_x;
  stride_ = 0;
  source_end_ = 0;
  windows_.resize(end_x - first_x);
  source_first_ = axis.window(first_x).first;
  for (std::uint32_t x = first_x; x < end_x; ++x) {
    const SourceWindow window = axis.window(x);
    source_end_ = std::max(source_end_, window.first + window.count);
    windows_[x - first_x] = {window.first - source_first_, window.count};
    stride_ = std::max<std::size_t>(stride_, window.count);
  }
  weights_.assign(checked_product(stride_, windows_.size()), 0.0f);
  for (std::uint32_t x = first_x; x < end_x; ++x) {
    const SourceWindow window = axis.window(x);
    axis.weights(x, window, weights_.data() + std::size_t{x - first_x} * stride_);
  }
}

std::size_t checked_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) throw std::bad_alloc();
  return product;
}

}  // namespace vantel::image
