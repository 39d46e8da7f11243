// The geometry of the Lanczos-3 resampler, internal to it: which source samples make up each
// target sample along one axis, and with which weights. Only the resampler's own files include
// this header; everything else goes through image/resample.h.
//
// Precision. Everything here is 32-bit float, as the arithmetic is defined: the sizes n and m and
// the indices i and j are converted to float (rounding to nearest once they pass 2^24);
// r = n / m, s = max(r, 1), support = 3 * s, c = (i + 0.5) * r, the kernel argument
// (j - (c - 0.5)) / s with c - 0.5 taken once per target index, the kernel itself (sinf), the
// weights, their sum in source order and each weight divided by that sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantel::image {

// The source samples that one target sample is made of: indices first .. first + count - 1.
// count is at least 1 and the window lies within the source.
struct SourceWindow {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// The geometry of one pass along an axis, from source_count to target_count samples (both > 0).
// Cheap to build; computes each target index's window and weights when asked.
class AxisSampling {
 public:
  AxisSampling(std::uint32_t source_count, std::uint32_t target_count);

  // The window of target_index (0 .. target_count - 1).
  SourceWindow window(std::uint32_t target_index) const;

  // Writes the weights of window(target_index), which must be `window`, into weights[0 .. count),
  // normalised so that they sum to 1 as nearly as float allows.
  void weights(std::uint32_t target_index, SourceWindow window, float* weights) const;

 private:
  float centre_of(std::uint32_t target_index) const;

  std::uint32_t source_count_;
  float ratio_;
  float scale_;
  float support_;
};

// The windows and weights of a band of target columns of a horizontal pass, computed once and
// used for every row. Windows are counted from the first source column that the band's first
// window takes, so that the pass reads only the source columns the band takes. Throws std::bad_alloc when the table does not fit in memory.
class ColumnWeights {
 public:
  // Every target column, from source column 0 on.
  ColumnWeights(std::uint32_t source_width, std::uint32_t target_width);
  // Target columns first_x .. end_x - 1 of `axis` (first_x < end_x <= its target count).
  ColumnWeights(const AxisSampling& axis, std::uint32_t first_x, std::uint32_t end_x);
  // An empty table, to be filled by assign.
  ColumnWeights() = default;

  // Makes this the table of target columns first_x .. end_x - 1 of `axis`, reusing its memory.
  void assign(const AxisSampling& axis, std::uint32_t first_x, std::uint32_t end_x);

  // x counts from the band's first target column.
  SourceWindow window(std::uint32_t x) const { return windows_[x]; }
  // The taps() weights of column x: its window's weights, then zeros.
  const float* weights(std::uint32_t x) const { return weights_.data() + std::size_t{x} * stride_; }
  // The widest window. Every column's weights are followed by zeros up to this many.
  std::size_t taps() const { return stride_; }

 private:
  std::vector<SourceWindow> windows_;
  std::vector<float> weights_;
  std::size_t stride_ = 0;
};

// a * b, throwing std::bad_alloc when the product does not fit in size_t: such a buffer could
// never be allocated, and a wrapped size would be far too small.
std::size_t checked_product(std::size_t a, std::size_t b);

}  // namespace vantel::image
