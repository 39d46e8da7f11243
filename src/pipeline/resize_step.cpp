#include "pipeline/resize_step.h"

#include <utility>

namespace vantel::pipeline {

image::PictureSize resized_size(image::PictureSize size, const std::optional<request::Resize>& resize) {
  if (!resize) return size;
  if (resize->keep_aspect) return image::fit_size(size.width, size.height, resize->width, resize->height);
  return {resize->width, resize->height};
}

image::PictureSize resized_size(const image::Picture& picture, const std::optional<request::Resize>& resize) {
  return resized_size(image::PictureSize{picture.width, picture.height}, resize);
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
