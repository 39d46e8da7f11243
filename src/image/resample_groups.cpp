#include "image/resample_groups.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// A group of target rows is two separable passes: the vertical pass turns the source rows that
// the group's windows span into one row of sums per target row, and the horizontal pass filters
// those rows across to the target width, whose samples are then rounded and stored. Only one
// group's rows of sums exist at a time, never a whole intermediate picture. Where each target
// sample takes its source samples from, and with which weights, is in resample_weights.h; the
// loops that do the sums, in plain and wider vector forms, in resample_kernels.h.

namespace vantel::image {

namespace {

// Floats that start on a cache line, so that a four-channel pixel of a group's four rows is one
// whole line and its vector is read in one access.
class AlignedFloats {
 public:
  void assign_zeros(std::size_t count) {
    storage_.assign(count + ALIGNMENT_FLOATS - 1, 0.0f);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    start_ = storage_.data() + (ALIGNMENT_FLOATS - address / sizeof(float) % ALIGNMENT_FLOATS) % ALIGNMENT_FLOATS;
  }
  float* data() { return start_; }

 private:
  std::vector<float> storage_;
  float* start_ = nullptr;
};

template <class T, int CHANNELS>
class GroupResamplerOf final : public GroupResampler {
  // One and two channels are filtered with the group's rows interleaved, a stream per channel;
  // three and four straight from the rows, a stream per row, or, where the wide-pixel filter
  // runs, interleaved as one stream.
  static constexpr bool FEW_CHANNELS = CHANNELS < 3;
  static constexpr int STREAMS = FEW_CHANNELS ? CHANNELS : int(ROW_GROUP);
  static constexpr int PIXEL_STRIDE = FEW_CHANNELS ? CHANNELS * int(ROW_GROUP) : CHANNELS;

 public:
  GroupResamplerOf(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t target_width,
                   std::uint32_t target_height)
      : GroupResampler(source_height, target_height),
        columns_(source_width, target_width),
        target_width_(target_width),
        source_row_samples_(std::size_t{source_width} * CHANNELS),
        target_row_samples_(std::size_t{target_width} * CHANNELS),
        vectors_(allowed_vector_width()),
        wide_pixels_(!FEW_CHANNELS && filters_wide_pixels(vectors_)),
        interleaved_(FEW_CHANNELS || wide_pixels_),
        filter_(choose_filter(columns_.taps(), vectors_, wide_pixels_)) {
    // A window may run its fixed taps this many pixels past the row, into zeroed padding.
    const std::size_t padding_samples = columns_.taps() * CHANNELS + LANE_PADDING;
    for (auto& sums : vertical_sums_) sums.assign(source_row_samples_ + padding_samples, 0.0f);
    for (auto& sums : target_sums_) sums.assign(target_row_samples_ + LANE_PADDING, 0.0f);
    if (interleaved_) {
      const std::size_t past_row = wide_pixels_ ? WIDE_PIXEL_PADDING : 0;
      interleaved_vertical_.assign_zeros((source_row_samples_ + padding_samples) * ROW_GROUP + past_row);
      interleaved_target_.assign_zeros((target_row_samples_ + LANE_PADDING) * ROW_GROUP + past_row);
    }
    for (std::uint32_t t = 0; t < ROW_GROUP; ++t) {
      vertical_rows_[t] = vertical_sums_[t].data();
      target_rows_[t] = target_sums_[t].data();
    }
    if (wide_pixels_) {
      in_[0] = interleaved_vertical_.data();
      out_[0] = interleaved_target_.data();
      return;
    }
    for (int s = 0; s < STREAMS; ++s) {
      in_[s] = FEW_CHANNELS ? interleaved_vertical_.data() + s * ROW_GROUP : vertical_rows_[s];
      out_[s] = FEW_CHANNELS ? interleaved_target_.data() + s * ROW_GROUP : target_rows_[s];
    }
  }

  // The last group may have fewer rows; its other streams or lanes filter stale sums that are
  // never stored.
  void make_group(const SourceRows& source, std::uint32_t first_row, Picture& target) override {
    const std::uint32_t rows_in_group = std::min(ROW_GROUP, target_height_ - first_row);
    vertical_sums_of_group(source, first_row, rows_in_group);
    filter_(in_, columns_, target_width_, out_);
    store_group(rows_in_group, first_row, target);
  }

 private:
  // The vertical pass for the group's target rows, into one row of sums each: their windows and
  // weights, then the sums over the source rows those windows span.
  void vertical_sums_of_group(const SourceRows& source, std::uint32_t first_row, std::uint32_t rows_in_group) {
    SourceWindow windows[ROW_GROUP];
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      windows[t] = rows_.window(first_row + t);
      if (row_weights_[t].size() < windows[t].count) row_weights_[t].resize(windows[t].count);
      rows_.weights(first_row + t, windows[t], row_weights_[t].data());
    }
    // Windows move forward with the target row, so the group reads source rows lo .. hi - 1.
    const std::uint32_t lo = windows[0].first;
    std::uint32_t hi = lo;
    for (std::uint32_t t = 0; t < rows_in_group; ++t) hi = std::max(hi, windows[t].first + windows[t].count);
    // The filter reads them interleaved or as rows; some kernels write the interleaved form at once.
    if (interleaved_ && sum_source_rows_interleaved<T>(source, windows, row_weights_, rows_in_group, lo, hi,
                                                       source_row_samples_, vectors_, interleaved_vertical_.data())) {
      return;
    }
    sum_source_rows<T>(source, windows, row_weights_, rows_in_group, lo, hi, source_row_samples_, vectors_,
                       vertical_sums_);
    if (interleaved_) interleave_rows(vertical_rows_, interleaved_vertical_.data(), source_row_samples_, vectors_);
  }

  // Rounds and stores the group's rows of target sums.
  void store_group(std::uint32_t rows_in_group, std::uint32_t first_row, Picture& target) {
    T* rows[ROW_GROUP];
    for (std::uint32_t t = 0; t < rows_in_group; ++t) rows[t] = reinterpret_cast<T*>(target.row(first_row + t));
    if (interleaved_) {
      if constexpr (FINITE_SUMS) {
        if (store_interleaved_rows<T>(interleaved_target_.data(), rows, rows_in_group, target_row_samples_, vectors_)) {
          return;
        }
      }
      deinterleave_rows(interleaved_target_.data(), target_rows_, target_row_samples_, vectors_);
    }
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      store_row(target_rows_[t], rows[t], target_row_samples_, vectors_);
    }
  }

  // 8- and 16-bit samples make only finite sums, which lets filters run zero-weight taps.
  static constexpr bool FINITE_SUMS = !std::is_same_v<T, float>;

  static StreamFilter choose_filter(std::size_t taps, VectorWidth vectors, bool wide_pixels) {
    if constexpr (!FEW_CHANNELS) {
      if (wide_pixels) return choose_wide_pixel_filter<CHANNELS>(FINITE_SUMS);
    }
    return choose_stream_filter<STREAMS, PIXEL_STRIDE>(taps, FINITE_SUMS, vectors);
  }

  const ColumnWeights columns_;
  const std::uint32_t target_width_;
  const std::size_t source_row_samples_;
  const std::size_t target_row_samples_;
  const VectorWidth vectors_;
  const bool wide_pixels_;
  const bool interleaved_;
  const StreamFilter filter_;

  // The whole work memory besides the weights: a group's rows of vertical sums and its rows of
  // target sums (and their interleaved forms), each group filtered as soon as it is complete.
  std::vector<float> row_weights_[ROW_GROUP];
  std::vector<float> vertical_sums_[ROW_GROUP];
  std::vector<float> target_sums_[ROW_GROUP];
  AlignedFloats interleaved_vertical_;
  AlignedFloats interleaved_target_;
  const float* vertical_rows_[ROW_GROUP];
  float* target_rows_[ROW_GROUP];
  const float* in_[STREAMS];
  float* out_[STREAMS];
};

template <class T>
std::unique_ptr<GroupResampler> make_for_samples(int channels, std::uint32_t source_width, std::uint32_t source_height,
                                                 std::uint32_t target_width, std::uint32_t target_height) {
  switch (channels) {
    case 1: return std::make_unique<GroupResamplerOf<T, 1>>(source_width, source_height, target_width, target_height);
    case 2: return std::make_unique<GroupResamplerOf<T, 2>>(source_width, source_height, target_width, target_height);
    case 3: return std::make_unique<GroupResamplerOf<T, 3>>(source_width, source_height, target_width, target_height);
    default: return std::make_unique<GroupResamplerOf<T, 4>>(source_width, source_height, target_width, target_height);
  }
}

}  // namespace

SourceSpan GroupResampler::group_span(std::uint32_t first_row) const {
  const std::uint32_t rows_in_group = std::min(ROW_GROUP, target_height_ - first_row);
  SourceSpan span{rows_.window(first_row).first, 0};
  for (std::uint32_t t = 0; t < rows_in_group; ++t) {
    const SourceWindow window = rows_.window(first_row + t);
    span.end = std::max(span.end, window.first + window.count);
  }
  return span;
}

std::uint32_t GroupResampler::widest_group_span() const {
  std::uint32_t widest = 0;
  for (std::uint32_t y = 0; y < target_height_; y += ROW_GROUP) {
    const SourceSpan span = group_span(y);
    widest = std::max(widest, span.end - span.first);
    if (target_height_ - y <= ROW_GROUP) break;  // the next y would wrap past the last row
  }
  return widest;
}

std::unique_ptr<GroupResampler> make_group_resampler(PixelLayout layout, std::uint32_t source_width,
                                                     std::uint32_t source_height, std::uint32_t target_width,
                                                     std::uint32_t target_height) {
  const int channels = channel_count(layout);
  switch (sample_type(layout)) {
    case SampleType::u8:
      return make_for_samples<std::uint8_t>(channels, source_width, source_height, target_width, target_height);
    case SampleType::u16:
      return make_for_samples<std::uint16_t>(channels, source_width, source_height, target_width, target_height);
    case SampleType::f32:
      return make_for_samples<float>(channels, source_width, source_height, target_width, target_height);
  }
  return nullptr;
}

}  // namespace vantel::image

namespace vantel::image {

std::uint64_t resize_work_bytes(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
                                std::uint32_t target_width, std::uint32_t target_height) {
  // Upper bounds from the kernel's reach: a window spans at most 6 x max(1, source / target)
  // samples plus the rounding of its two ends. Worked in double, which holds every such size
  // closely enough for a bound.
  const auto taps = [](double source, double target) { return std::ceil(6.0 * std::max(1.0, source / target)) + 3.0; };
  const double row_taps = taps(source_height, target_height);
  const double column_taps = taps(source_width, target_width);
  const double channels = channel_count(layout);
  // Rows of sums for the group, twice over for their interleaved forms, which also take padding
  // for whole vectors and to start on a cache line.
  const double row_floats =
      (source_width + column_taps) * channels + LANE_PADDING + double(target_width) * channels + LANE_PADDING;
  const double sums = (2.0 * ROW_GROUP * row_floats + 2.0 * (WIDE_PIXEL_PADDING + ALIGNMENT_FLOATS)) * sizeof(float);
  const double weights = double(target_width) * (column_taps * sizeof(float) + sizeof(SourceWindow)) +
                         ROW_GROUP * row_taps * sizeof(float);
  const double total = sums + weights;
  return total >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(total);
}

}  // namespace vantel::image
