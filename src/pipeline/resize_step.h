// The resize step of the per-file pipeline: turns the request's optional Resize into one call of
// the resampler.
#pragma once

#include <optional>

#include "image/picture.h"
#include "request/request.h"

namespace vantel::pipeline {

// The picture resized as the request asks, in the same layout. Without a resize the picture
// comes back unchanged. With keep_aspect it is fitted into the width x height box (a box side of
// 0 gives 1 x 1); otherwise it becomes exactly width x height (a side of 0 gives an empty
// picture, which the encoders refuse). The source's samples are released as soon as the resized
// picture exists. Never fails as a value; throws std::bad_alloc when the resized picture or the
// resampler's work memory cannot be allocated.
image::Picture apply_resize(image::Picture picture, const std::optional<request::Resize>& resize);

}  // namespace vantel::pipeline
