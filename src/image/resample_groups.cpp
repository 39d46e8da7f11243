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

// Target columns first_x .. end_x - 1 of a horizontal pass, which read source columns
// source_first .. source_end - 1; taps is their widest window.
struct ColumnBand {
  std::uint32_t first_x = 0;
  std::uint32_t end_x = 0;
  std::uint32_t source_first = 0;
  std::uint32_t source_end = 0;
  std::size_t taps = 0;

  std::uint32_t columns() const { return end_x - first_x; }
  std::uint32_t span() const { return source_end - source_first; }
};

// The target columns split into bands whose source spans are at most BAND_SOURCE_COLUMNS wide,
// so that a group's rows of sums hold one band at a time and their memory does not grow with the
// source's width. A band of one column may span more (a shrink by more than about 5000); its
// window is then summed in pieces. A source at most that wide is one band.
std::vector<ColumnBand> column_bands(const AxisSampling& axis, std::uint32_t source_width,
                                     std::uint32_t target_width) {
  std::vector<ColumnBand> bands;
  ColumnBand band;
  for (std::uint32_t x = 0; x < target_width; ++x) {
    const SourceWindow window = axis.window(x);
    const std::uint32_t end = window.first + window.count;
    if (x > band.first_x && source_width > BAND_SOURCE_COLUMNS && end - band.source_first > BAND_SOURCE_COLUMNS) {
      band.end_x = x;
      bands.push_back(band);
      band = ColumnBand{x, x, window.first, 0, 0};
    }
    band.source_end = std::max(band.source_end, end);
    band.taps = std::max<std::size_t>(band.taps, window.count);
  }
  band.end_x = target_width;
  bands.push_back(band);
  return bands;
}

// An upper bound of the taps of the widest column window of a pass from `source` to `target`
// columns: a window spans at most 6 x max(1, source / target) samples plus the rounding of its
// two ends.
double column_taps_bound(double source, double target) { return std::ceil(6.0 * std::max(1.0, source / target)) + 3.0; }

// Column weight tables up to this size are kept for the whole resize.
constexpr double KEPT_COLUMN_TABLE_BYTES = 4.0 * 1024 * 1024;
// Working the weights out again for every group may cost this many taps per source pixel.
constexpr double REWORKED_TAPS_PER_PIXEL = 16.0;

// Whether the column weights are worked out band by band for every group of target rows instead
// of kept in one table for the resize. A strong shrink of a wide picture needs about 24 bytes of
// weights per source column, far more than a short picture's raster; where its groups are few,
// working the weights out again costs a few taps per source pixel and keeps the work memory to
// one band's. Both give the same weights.
bool column_weights_per_group(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t target_width,
                              std::uint32_t target_height) {
  const double taps = column_taps_bound(source_width, target_width);
  if (double(target_width) * taps * sizeof(float) <= KEPT_COLUMN_TABLE_BYTES) return false;
  const double groups = std::ceil(double(target_height) / ROW_GROUP);
  return groups * target_width * taps <= REWORKED_TAPS_PER_PIXEL * source_width * source_height;
}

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
        bands_(column_bands(columns_, source_width, target_width)),
        vectors_(allowed_vector_width()),
        wide_pixels_(!FEW_CHANNELS && filters_wide_pixels(vectors_)),
        interleaved_(FEW_CHANNELS || wide_pixels_) {
    if (!column_weights_per_group(source_width, source_height, target_width, target_height)) {
      tables_.reserve(bands_.size());
      for (const ColumnBand& band : bands_) tables_.emplace_back(columns_, band.first_x, band.end_x);
    }
    std::size_t span_samples = 0;
    std::size_t taps = 0;
    std::size_t band_samples = CHANNELS;
    for (const ColumnBand& band : bands_) {
      span_samples = std::max<std::size_t>(span_samples, std::size_t{std::min(band.span(), BAND_SOURCE_COLUMNS)} * CHANNELS);
      taps = std::max(taps, band.taps);
      band_samples = std::max<std::size_t>(band_samples, std::size_t{band.columns()} * CHANNELS);
      filters_.push_back(choose_filter(band.taps, vectors_, wide_pixels_));
    }
    // A window may run its fixed taps this many pixels past the band's span, into zeroed padding;
    // a window summed in pieces never does.
    padding_samples_ = std::min<std::size_t>(taps, BAND_SOURCE_COLUMNS) * CHANNELS + LANE_PADDING;
    for (auto& sums : vertical_sums_) sums.assign(span_samples + padding_samples_, 0.0f);
    for (auto& sums : target_sums_) sums.assign(band_samples + LANE_PADDING, 0.0f);
    if (interleaved_) {
      const std::size_t past_row = wide_pixels_ ? WIDE_PIXEL_PADDING : 0;
      interleaved_vertical_.assign_zeros((span_samples + padding_samples_) * ROW_GROUP + past_row);
      interleaved_target_.assign_zeros((band_samples + LANE_PADDING) * ROW_GROUP + past_row);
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
    row_weights_of_group(first_row, rows_in_group);
    T* rows[ROW_GROUP];
    for (std::uint32_t t = 0; t < rows_in_group; ++t) rows[t] = reinterpret_cast<T*>(target.row(first_row + t));
    for (std::size_t b = 0; b < bands_.size(); ++b) {
      const ColumnBand& band = bands_[b];
      const ColumnWeights& weights = weights_of_band(b);
      if (band.span() > BAND_SOURCE_COLUMNS) {
        column_in_pieces(source, rows_in_group, band, weights, rows);
        continue;
      }
      const std::size_t span_samples = std::size_t{band.span()} * CHANNELS;
      vertical_sums_of_group(columns_of(source, band.source_first), rows_in_group, span_samples);
      // A narrower band than the one before leaves that band's sums past its span, where the
      // filter must read only zeros.
      if (bands_.size() > 1) zero_padding_past(span_samples);
      filters_[b](in_, weights, band.columns(), out_);
      store_group(rows_in_group, band, rows);
    }
  }

 private:
  // The source rows seen from source column `first` on.
  static SourceRows columns_of(const SourceRows& source, std::uint32_t first) {
    return {source.base + std::size_t{first} * CHANNELS * sizeof(T), source.row_bytes, source.ring_rows};
  }

  // The band's column weights: from the table kept for the resize, or worked out now.
  const ColumnWeights& weights_of_band(std::size_t b) {
    if (!tables_.empty()) return tables_[b];
    band_weights_.assign(columns_, bands_[b].first_x, bands_[b].end_x);
    return band_weights_;
  }

  // The windows and weights of the group's target rows, and the source rows lo_ .. hi_ - 1 that
  // they span (windows move forward with the target row).
  void row_weights_of_group(std::uint32_t first_row, std::uint32_t rows_in_group) {
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      windows_[t] = rows_.window(first_row + t);
      if (row_weights_[t].size() < windows_[t].count) row_weights_[t].resize(windows_[t].count);
      rows_.weights(first_row + t, windows_[t], row_weights_[t].data());
    }
    lo_ = windows_[0].first;
    hi_ = lo_;
    for (std::uint32_t t = 0; t < rows_in_group; ++t) hi_ = std::max(hi_, windows_[t].first + windows_[t].count);
  }

  // The vertical pass for the group's target rows over span_samples samples of the source rows,
  // into one row of sums each.
  void vertical_sums_of_group(const SourceRows& source, std::uint32_t rows_in_group, std::size_t span_samples) {
    // The filter reads them interleaved or as rows; some kernels write the interleaved form at once.
    if (interleaved_ && sum_source_rows_interleaved<T>(source, windows_, row_weights_, rows_in_group, lo_, hi_,
                                                       span_samples, vectors_, interleaved_vertical_.data())) {
      return;
    }
    sum_source_rows<T>(source, windows_, row_weights_, rows_in_group, lo_, hi_, span_samples, vectors_,
                       vertical_sums_);
    if (interleaved_) interleave_rows(vertical_rows_, interleaved_vertical_.data(), span_samples, vectors_);
  }

  void zero_padding_past(std::size_t span_samples) {
    if (interleaved_) {
      float* const past = interleaved_vertical_.data() + span_samples * ROW_GROUP;
      std::fill(past, past + padding_samples_ * ROW_GROUP + (wide_pixels_ ? WIDE_PIXEL_PADDING : 0), 0.0f);
      return;
    }
    for (auto& sums : vertical_sums_) std::fill(sums.begin() + std::ptrdiff_t(span_samples), sums.end(), 0.0f);
  }

  // One target column whose window is wider than a band: its vertical sums are made a band's
  // width at a time and each piece is added to the column's sums in source order, which is the
  // order and the arithmetic of the filters, so the samples are theirs.
  void column_in_pieces(const SourceRows& source, std::uint32_t rows_in_group, const ColumnBand& band,
                        const ColumnWeights& weights, T* const* rows) {
    float sums[ROW_GROUP][CHANNELS] = {};
    const float* const window_weights = weights.weights(0);
    for (std::uint32_t first = band.source_first; first < band.source_end;) {
      const std::uint32_t count = std::min(BAND_SOURCE_COLUMNS, band.source_end - first);
      sum_source_rows<T>(columns_of(source, first), windows_, row_weights_, rows_in_group, lo_, hi_,
                         std::size_t{count} * CHANNELS, vectors_, vertical_sums_);
      const float* const piece_weights = window_weights + (first - band.source_first);
      for (std::uint32_t t = 0; t < rows_in_group; ++t) {
        const float* const vertical = vertical_sums_[t].data();
        for (std::uint32_t k = 0; k < count; ++k) {
          for (int c = 0; c < CHANNELS; ++c) sums[t][c] += vertical[std::size_t{k} * CHANNELS + c] * piece_weights[k];
        }
      }
      first += count;
    }
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      std::copy(sums[t], sums[t] + CHANNELS, target_rows_[t]);
      store_row(target_rows_[t], rows[t] + std::size_t{band.first_x} * CHANNELS, CHANNELS, vectors_);
    }
  }

  // Rounds and stores the group's rows of target sums for one band of columns.
  void store_group(std::uint32_t rows_in_group, const ColumnBand& band, T* const* target_rows) {
    const std::size_t band_samples = std::size_t{band.columns()} * CHANNELS;
    T* rows[ROW_GROUP];
    for (std::uint32_t t = 0; t < rows_in_group; ++t) rows[t] = target_rows[t] + std::size_t{band.first_x} * CHANNELS;
    if (interleaved_) {
      if constexpr (FINITE_SUMS) {
        if (store_interleaved_rows<T>(interleaved_target_.data(), rows, rows_in_group, band_samples, vectors_)) {
          return;
        }
      }
      deinterleave_rows(interleaved_target_.data(), target_rows_, band_samples, vectors_);
    }
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      store_row(target_rows_[t], rows[t], band_samples, vectors_);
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

  const AxisSampling columns_;
  const std::vector<ColumnBand> bands_;
  const VectorWidth vectors_;
  const bool wide_pixels_;
  const bool interleaved_;
  std::vector<StreamFilter> filters_;
  std::size_t padding_samples_ = 0;
  // Each band's column weights when they are kept for the resize; empty when they are worked out
  // for every group, into band_weights_.
  std::vector<ColumnWeights> tables_;
  ColumnWeights band_weights_;

  // The whole work memory besides the weights: a group's rows of vertical sums over one band and
  // its rows of target sums (and their interleaved forms), each band filtered as soon as its sums
  // are complete.
  SourceWindow windows_[ROW_GROUP];
  std::uint32_t lo_ = 0;
  std::uint32_t hi_ = 0;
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

ResizeWork resize_work_bytes(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
                             std::uint32_t target_width, std::uint32_t target_height) {
  // Upper bounds from the kernel's reach (column_taps_bound), worked in double, which holds every
  // such size closely enough for a bound.
  const double row_taps = std::ceil(6.0 * std::max(1.0, double(source_height) / target_height)) + 3.0;
  const double column_taps = column_taps_bound(source_width, target_width);
  const double channels = channel_count(layout);
  // A group's rows of sums cover one band: at most BAND_SOURCE_COLUMNS source columns, and the
  // target columns that they make.
  const double span = std::min<double>(source_width, BAND_SOURCE_COLUMNS);
  const double band_columns = std::min<double>(target_width, span * target_width / source_width + 2.0);
  const auto bytes = [](double b) { return b >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(b); };
  // Twice over for their interleaved forms, which also take padding for whole vectors and to start
  // on a cache line.
  const double source_sums =
      (2.0 * ROW_GROUP * ((span + std::min<double>(column_taps, BAND_SOURCE_COLUMNS)) * channels + LANE_PADDING) +
       WIDE_PIXEL_PADDING + ALIGNMENT_FLOATS) *
      sizeof(float);
  const double target_sums =
      (2.0 * ROW_GROUP * (band_columns * channels + LANE_PADDING) + WIDE_PIXEL_PADDING + ALIGNMENT_FLOATS) *
      sizeof(float);
  // The weights of every column, or of one band's when they are worked out for every group; and
  // for every band its description, filter and table.
  const double table_columns =
      column_weights_per_group(source_width, source_height, target_width, target_height) ? band_columns : target_width;
  const double column_weights = table_columns * (column_taps * sizeof(float) + sizeof(SourceWindow)) +
                                double(target_width) * (sizeof(ColumnBand) + sizeof(StreamFilter) + sizeof(ColumnWeights));
  const double row_weights = ROW_GROUP * row_taps * sizeof(float);
  const bool narrowing = target_width < source_width;
  return {bytes(source_sums + row_weights + (narrowing ? column_weights : 0.0)),
          bytes(target_sums + (narrowing ? 0.0 : column_weights))};
}

}  // namespace vantel::image
