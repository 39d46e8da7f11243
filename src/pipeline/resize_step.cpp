#include "pipeline/resize_step.h"

#include <utility>

namespace vantel::pipeline {

image::PictureSize resized_size(const image::Picture& picture, const std::optional<request::Resize>& resize) {
  if (!resize) return {picture.width, picture.height};
  if (resize->keep_aspect) return image::fit_size(picture.width, picture.height, resize->width, resize->height);
  return {resize->width, resize->height};
}

image::Picture apply_resize(image::Picture picture, const std::optional<request::Resize>& resize) {
  const image::PictureSize target = resized_size(picture, resize);
  // An unchanged size means an unchanged picture: hand it on instead of copying it.
  if (target == image::PictureSize{picture.width, picture.height}) return picture;

  image::Picture resized = image::resize_to_size(picture, target.width, target.height);
  // Both rasters exist only during the resampling; the source goes before the next step starts.
  picture = image::Picture{};
  return resized;
}

}  // namespace vantel::pipeline
