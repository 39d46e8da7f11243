#include "image/resample_stream.h"

#include <algorithm>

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
    if (resampler_->group_span(first_row).end > complete) return;
    resampler_->make_group(rows, first_row, target_);
    next_target_row_ += ROW_GROUP;
  }
}

}  // namespace vantel::image
