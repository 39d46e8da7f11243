#include "pipeline/resize_step.h"

#include <utility>

#include "image/resample.h"

namespace vantel::pipeline {

image::Picture apply_resize(image::Picture picture, const std::optional<request::Resize>& resize) {
  if (!resize) return picture;

  const image::PictureSize target =
      resize->keep_aspect ? image::fit_size(picture.width, picture.height, resize->width, resize->height)
                          : image::PictureSize{resize->width, resize->height};
  // An unchanged size means an unchanged picture: hand it on instead of copying it.
  if (target == image::PictureSize{picture.width, picture.height}) return picture;

  image::Picture resized = image::resize_to_size(picture, target.width, target.height);
  // Both rasters exist only during the resampling; the source goes before the next step starts.
  picture = image::Picture{};
  return resized;
}

}  // namespace vantel::pipeline
