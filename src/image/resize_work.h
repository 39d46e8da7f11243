// The work memory of a resize, known before the resize starts, so that a caller can refuse one
// that would take a file past its memory limit before anything is allocated.
//
// Pure function; safe to call from any thread. It is worked out in image/resample_groups.cpp,
// next to the buffers whose sizes it bounds, so that the two change together.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace vantel::image {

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


}  // namespace vantel::image
