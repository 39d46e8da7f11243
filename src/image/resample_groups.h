// The two passes of the Lanczos-3 resampler for one group of target rows, internal to it. Both
// ways of resizing (a whole picture in image/resample.h, one that arrives row by row in
// image/resample_stream.h) make their target rows here, a group at a time, so that they give the
// same samples bit for bit.
#pragma once

#include <cstdint>
#include <memory>

#include "image/picture.h"
#include "image/resample_kernels.h"
#include "image/resample_weights.h"
#include "image/resize_work.h"

namespace vantel::image {

// The source rows first .. end - 1 that a group of target rows reads.
struct SourceSpan {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
};

// Makes the target rows of one resize, ROW_GROUP at a time from the top. Holds the resize's work
// memory: the column weights and one group's rows of sums.
class GroupResampler {
 public:
  virtual ~GroupResampler() = default;

  // Makes target rows first_row .. first_row + ROW_GROUP - 1 (fewer at the bottom) of `target`
  // from the source rows that group_span(first_row) names, read through `source`.
  virtual void make_group(const SourceRows& source, std::uint32_t first_row, Picture& target) = 0;

  // The source rows that the group starting at target row first_row reads. Spans move down the
  // source with the group: neither end ever goes back up.
  SourceSpan group_span(std::uint32_t first_row) const;

  // The most source rows that any group of this resize reads.
  std::uint32_t widest_group_span() const;

 protected:
  GroupResampler(std::uint32_t source_height, std::uint32_t target_height)
      : rows_(source_height, target_height), target_height_(target_height) {}

  AxisSampling rows_;
  std::uint32_t target_height_;
};

// The group resampler from a source_width x source_height picture of `layout` to target_width x
// target_height; every side must be at least 1. Throws std::bad_alloc when its work memory cannot
// be had.
std::unique_ptr<GroupResampler> make_group_resampler(PixelLayout layout, std::uint32_t source_width,
                                                     std::uint32_t source_height, std::uint32_t target_width,
                                                     std::uint32_t target_height);

}  // namespace vantel::image
