#include "image/resample_stream.h"

#include <algorithm>
#include <cmath>

#include "image/resample_groups.h"

namespace vantel::image {

RowStreamResize::RowStreamResize(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
                                 std::uint32_t target_width, std::uint32_t target_height)
    : target_(Picture::allocate(target_width, target_height, layout)),
      resampler_(make_group_resampler(layout, source_width, source_height, target_width, target_height)),
      source_row_bytes_(checked_product(source_width, std::size_t(bytes_per_pixel(layout)))) {
  // When row y arrives, every group that ends at or above y is made, so the next group still to
  // make ends below y and starts above it by less than the widest span: y's slot in a ring of
  // that many rows held the row that many above y, which no group still to make reads.
  ring_rows_ = std::min(resampler_->widest_group_span(), source_height);
  ring_ = PixelBuffer(checked_product(source_row_bytes_, ring_rows_));
}

RowStreamResize::~RowStreamResize() = default;

std::uint64_t RowStreamResize::memory_needed(std::uint32_t source_width, std::uint32_t source_height,
                                             PixelLayout layout, std::uint32_t target_width,
                                             std::uint32_t target_height) {
  // The widest group span is bounded from the kernel's reach: a window spans at most
  // 6 x max(1, source / target) rows plus the rounding of its two ends, and a group's windows
  // start at most ROW_GROUP - 1 target steps apart. Worked in double, which holds every such size
  // closely enough for a bound.
  const double row_taps = std::ceil(6.0 * std::max(1.0, double(source_height) / target_height)) + 3.0;
  const double group_span = (ROW_GROUP - 1) * (double(source_height) / target_height) + row_taps + 1.0;
  const double source_row_bytes = double(source_width) * bytes_per_pixel(layout);
  const double target = double(target_width) * target_height * bytes_per_pixel(layout);
  const double ring = std::min<double>(source_height, group_span) * source_row_bytes;
  const ResizeWork work_parts = resize_work_bytes(source_width, source_height, layout, target_width, target_height);
  const double work = double(work_parts.from_source) + double(work_parts.from_target);
  const double total = target + ring + work;
  return total >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(total);
}

std::uint8_t* RowStreamResize::source_row(std::uint32_t y) {
  make_target_rows_above(y);
  return ring_.data() + std::size_t{y % ring_rows_} * source_row_bytes_;
}

Picture RowStreamResize::finish() {
  make_target_rows_above(UINT64_MAX);
  return std::move(target_);
}

void RowStreamResize::make_target_rows_above(std::uint64_t complete) {
  const SourceRows rows{ring_.data(), source_row_bytes_, ring_rows_};
  while (next_target_row_ < target_.height) {
    const auto first_row = static_cast<std::uint32_t>(next_target_row_);
    // Asked for every source row, so the next group's span is worked out once, not once a row.
    if (next_group_end_ == 0) next_group_end_ = resampler_->group_span(first_row).end;
    if (next_group_end_ > complete) return;
    resampler_->make_group(rows, first_row, target_);
    next_target_row_ += ROW_GROUP;
    next_group_end_ = 0;
  }
}

}  // namespace vantel::image
