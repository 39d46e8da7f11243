// The Lanczos-3 resampler: resizing a picture to an exact size or to fit inside a box.
//
// Every function here is pure: it reads its source picture and returns a new one, so any number
// of threads may resize different pictures (or the same picture) at once. The arithmetic is
// fixed, not a quality choice: callers rely on the exact samples it produces.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace vantel::image {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The size that a width x height picture takes when fitted into a box_width x box_height box
// keeping its aspect ratio. It grows as well as shrinks, so one side touches the box; every side
// is at least 1 (a box side of 0 gives 1 x 1) and at most 4294967295. A box equal to the size
// returns the size itself.
PictureSize fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                     std::uint32_t box_height);

// A new picture of the source's layout and exactly width x height, resampled with Lanczos-3.
// Equal sizes give an unchanged copy. A target side of 0 gives an empty picture (that side 0, no
// samples); so does a source side of 0, whose side stays 0 since there is nothing to sample.
// Throws std::bad_alloc when the result or the work memory cannot be allocated, including a
// result whose byte count would not fit in memory's address range.
Picture resize_to_size(const Picture& source, std::uint32_t width, std::uint32_t height);

// resize_to_size to fit_size(source size, box): the source fitted into the box, keeping its
// aspect ratio. Throws std::bad_alloc like resize_to_size.
Picture resize_to_fit(const Picture& source, std::uint32_t box_width, std::uint32_t box_height);

// At least the bytes of work memory that a resize from source_width x source_height of `layout`
// to target_width x target_height allocates besides its source and its target, worked out without
// allocating, in two parts: what grows with the source (the column weights of a narrowing resize,
// a group's rows of sums over the source, the row weights) and what grows with the target (the
// column weights of a widening resize and the rows of target sums). Each saturates at UINT64_MAX.
// The same for a whole picture (resize_to_size) and for one whose rows arrive one at a time.
struct ResizeWork {
  std::uint64_t from_source = 0;
  std::uint64_t from_target = 0;
};
ResizeWork resize_work_bytes(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
                             std::uint32_t target_width, std::uint32_t target_height);

// The vector instructions that the resampler's loops may use, narrowest first.
enum class VectorWidth : std::uint8_t { plain, avx2, avx512 };

// For tests: resizes use vector instructions no wider than `widest` (avx512, the default, lets
// them use the widest the processor has), so that every narrower path is checked too. All give
// the same samples.
void limit_vector_width(VectorWidth widest);

}  // namespace vantel::image
