// The resize step of the per-file pipeline: turns the request's optional Resize into one call of
// the resampler, and tells beforehand which size that call gives.
#pragma once

#include <optional>

#include "image/picture.h"
#include "image/resample.h"
#include "request/request.h"

namespace vantel::pipeline {

// The size that apply_resize(picture, resize) gives, without resampling anything: the picture's
// own size without a resize; with keep_aspect its size fitted into the width x height box
// (image::fit_size: every side at least 1, so a box side of 0 gives 1 x 1); otherwise exactly
// width x height, a side of 0 included.
image::PictureSize resized_size(const image::Picture& picture, const std::optional<request::Resize>& resize);

// The same for a picture of `size`, before any of it has been decoded.
image::PictureSize resized_size(image::PictureSize size, const std::optional<request::Resize>& resize);

// Whether resizing a picture of `source` size and `layout` to `target` stays within the decoding
// limit: the source's raster and the resampler's work memory together. A resize that does not
// is refused before anything is allocated, as a raster over the limit is. Only the work memory
// that grows with the source counts: the target, and what grows with it, are the output's, whose
// allocation fails on its own.
bool resize_within_limit(image::PictureSize source, image::PixelLayout layout, image::PictureSize target);

// The picture resized to resized_size(picture, resize), in the same layout. Without a resize, or
// when that size is the picture's own, the picture comes back unchanged, not copied. A target
// side of 0 gives an empty picture, which the encoders refuse. The source's samples are released
// as soon as the resized picture exists. Never fails as a value; throws std::bad_alloc when the
// resized picture or the resampler's work memory cannot be allocated.
image::Picture apply_resize(image::Picture picture, const std::optional<request::Resize>& resize);

}  // namespace vantel::pipeline
