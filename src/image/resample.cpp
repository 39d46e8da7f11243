#include "image/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "image/resample_kernels.h"
#include "image/resample_weights.h"

// A resize is two separable passes streamed a group of target rows at a time: the vertical pass
// turns the source rows that a group's windows span into one row of sums per target row, and the
// horizontal pass filters those rows across to the target width, whose samples are then rounded
// and stored. Only one group's rows of sums exist at a time, never a whole intermediate picture.
// Where each target sample takes its source samples from, and with which weights, is in
// resample_weights.h; the loops that do the sums, in plain and wider vector forms, in
// resample_kernels.h.

namespace vantel::image {

namespace {

constexpr std::uint64_t SIDE_MAX = std::numeric_limits<std::uint32_t>::max();

// The vertical pass for target rows first_row .. first_row + rows_in_group - 1, into one row of
// sums each: their windows and weights, then the sums over the source rows those windows span.
template <class T>
void vertical_sums_of_group(const Picture& source, const AxisSampling& rows, std::uint32_t first_row,
                            std::uint32_t rows_in_group, std::size_t row_samples, bool avx2,
                            std::vector<float> (&weights)[ROW_GROUP], std::vector<float> (&sums)[ROW_GROUP]) {
  SourceWindow windows[ROW_GROUP];
  for (std::uint32_t t = 0; t < rows_in_group; ++t) {
    windows[t] = rows.window(first_row + t);
    if (weights[t].size() < windows[t].count) weights[t].resize(windows[t].count);
    rows.weights(first_row + t, windows[t], weights[t].data());
  }
  // Windows move forward with the target row, so the group reads source rows lo .. hi - 1.
  const std::uint32_t lo = windows[0].first;
  std::uint32_t hi = lo;
  for (std::uint32_t t = 0; t < rows_in_group; ++t) hi = std::max(hi, windows[t].first + windows[t].count);
  sum_source_rows<T>(source, windows, weights, rows_in_group, lo, hi, row_samples, avx2, sums);
}

template <class T, int CHANNELS>
void resample(const Picture& source, Picture& target) {
  const std::size_t source_row_samples = std::size_t{source.width} * CHANNELS;
  const std::size_t target_row_samples = std::size_t{target.width} * CHANNELS;

  const ColumnWeights columns(source.width, target.width);
  const AxisSampling rows(source.height, target.height);
  // A window may run its fixed taps this many pixels past the row, into zeroed padding.
  const std::size_t padding_samples = columns.taps() * CHANNELS + LANE_PADDING;

  // One and two channels are filtered with the group's rows interleaved; three and four
  // straight from the rows.
  constexpr bool INTERLEAVED = CHANNELS < 3;
  constexpr int STREAMS = INTERLEAVED ? CHANNELS : int(ROW_GROUP);
  constexpr int PIXEL_STRIDE = INTERLEAVED ? CHANNELS * int(ROW_GROUP) : CHANNELS;
  const StreamFilter filter =
      choose_stream_filter<STREAMS, PIXEL_STRIDE>(columns.taps(), !std::is_same_v<T, float>);
  const bool avx2 = avx2_kernels_allowed();

  // The whole work memory besides the weights: a group's rows of vertical sums and its rows of
  // target sums (and their interleaved forms), each group filtered as soon as it is complete.
  std::vector<float> row_weights[ROW_GROUP];
  std::vector<float> vertical_sums[ROW_GROUP];
  std::vector<float> target_sums[ROW_GROUP];
  for (auto& sums : vertical_sums) sums.assign(source_row_samples + padding_samples, 0.0f);
  for (auto& sums : target_sums) sums.assign(target_row_samples + LANE_PADDING, 0.0f);
  std::vector<float> interleaved_vertical;
  std::vector<float> interleaved_target;
  if constexpr (INTERLEAVED) {
    interleaved_vertical.assign((source_row_samples + padding_samples) * ROW_GROUP, 0.0f);
    interleaved_target.assign((target_row_samples + LANE_PADDING) * ROW_GROUP, 0.0f);
  }
  const float* vertical_rows[ROW_GROUP];
  float* target_rows[ROW_GROUP];
  for (std::uint32_t t = 0; t < ROW_GROUP; ++t) {
    vertical_rows[t] = vertical_sums[t].data();
    target_rows[t] = target_sums[t].data();
  }
  const float* in[STREAMS];
  float* out[STREAMS];
  for (int s = 0; s < STREAMS; ++s) {
    in[s] = INTERLEAVED ? interleaved_vertical.data() + s * ROW_GROUP : vertical_rows[s];
    out[s] = INTERLEAVED ? interleaved_target.data() + s * ROW_GROUP : target_rows[s];
  }

  // The last group may have fewer rows; its other streams or lanes filter stale sums that are
  // never stored.
  for (std::uint32_t y = 0; y < target.height; y += ROW_GROUP) {
    const std::uint32_t rows_in_group = std::min(ROW_GROUP, target.height - y);
    vertical_sums_of_group<T>(source, rows, y, rows_in_group, source_row_samples, avx2, row_weights,
                              vertical_sums);
    if constexpr (INTERLEAVED) interleave_rows(vertical_rows, interleaved_vertical.data(), source_row_samples);
    filter(in, columns, target.width, out);
    if constexpr (INTERLEAVED) deinterleave_rows(interleaved_target.data(), target_rows, target_row_samples);
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      store_row(target_rows[t], reinterpret_cast<T*>(target.row(y + t)), target_row_samples, avx2);
    }
  }
}

template <class T>
void resample_by_channels(const Picture& source, Picture& target) {
  switch (channel_count(source.layout)) {
    case 1: return resample<T, 1>(source, target);
    case 2: return resample<T, 2>(source, target);
    case 3: return resample<T, 3>(source, target);
    case 4: return resample<T, 4>(source, target);
  }
}

}  // namespace

void use_plain_vectors_only(bool plain) { use_plain_kernels_only(plain); }

PictureSize fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                     std::uint32_t box_height) {
  if (box_width == width && box_height == height) return {width, height};

  // round() with halves away from zero, taken as unsigned 64-bit: negatives and NaN become 0,
  // values beyond the range its maximum.
  const auto round_to_u64 = [](double v) -> std::uint64_t {
    const double rounded = std::round(v);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
  };
  const auto into_side_range = [](std::uint64_t v) { return std::clamp<std::uint64_t>(v, 1, SIDE_MAX); };

  const double w_source = width;
  const double h_source = height;
  // fmin takes the other quotient when one is NaN (a 0 box side over a 0 picture side).
  const double ratio = std::fmin(box_width / w_source, box_height / h_source);
  std::uint64_t w = std::max<std::uint64_t>(1, round_to_u64(w_source * ratio));
  std::uint64_t h = std::max<std::uint64_t>(1, round_to_u64(h_source * ratio));

  if (w > SIDE_MAX) {
    w = SIDE_MAX;
    h = into_side_range(round_to_u64(h_source * (static_cast<double>(SIDE_MAX) / w_source)));
  } else if (h > SIDE_MAX) {
    h = SIDE_MAX;
    w = into_side_range(round_to_u64(w_source * (static_cast<double>(SIDE_MAX) / h_source)));
  }
  return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

Picture resize_to_size(const Picture& source, std::uint32_t width, std::uint32_t height) {
  if (source.width == width && source.height == height) return source.clone();

  // With no source samples along an axis there is nothing to resample from; that side stays 0.
  const std::uint32_t target_width = source.width == 0 ? 0 : width;
  const std::uint32_t target_height = source.height == 0 ? 0 : height;
  checked_product(checked_product(target_width, target_height), std::size_t(bytes_per_pixel(source.layout)));
  Picture target = Picture::allocate(target_width, target_height, source.layout);
  if (target_width == 0 || target_height == 0) return target;

  switch (sample_type(source.layout)) {
    case SampleType::u8: resample_by_channels<std::uint8_t>(source, target); break;
    case SampleType::u16: resample_by_channels<std::uint16_t>(source, target); break;
    case SampleType::f32: resample_by_channels<float>(source, target); break;
  }
  return target;
}

Picture resize_to_fit(const Picture& source, std::uint32_t box_width, std::uint32_t box_height) {
  const PictureSize size = fit_size(source.width, source.height, box_width, box_height);
  return resize_to_size(source, size.width, size.height);
}

}  // namespace vantel::image
