// The Lanczos-3 resampler: resizing a picture to an exact size or to fit inside a box.
//
// Every function here is pure: it reads its source picture and returns a new one, so any number
// of threads may resize different pictures (or the same picture) at once. The arithmetic is
// fixed, not a quality choice: callers rely on the exact samples it produces. What a resize
// needs besides its source and its target is in image/resize_work.h.
#pragma once

#include <cstdint>

#include "image/picture.h"
#include "image/resize_work.h"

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


}  // namespace vantel::image
