#include "pipeline/resize_step.h"

#include <utility>

#include "platform/resample.h"

namespace vantel::pipeline {

platform::Picture apply_resize(platform::Picture picture, const std::optional<request::Resize>& resize) {
  if (!resize) return picture;

  const platform::PictureSize target =
      resize->keep_aspect ? platform::fit_size(picture.width, picture.height, resize->width, resize->height)
                          : platform::PictureSize{resize->width, resize->height};
  // An unchanged size means an unchanged picture: hand it on instead of copying it.
  if (target == platform::PictureSize{picture.width, picture.height}) return picture;

  platform::Picture resized = platform::resize_to_size(picture, target.width, target.height);
  // Both rasters exist only during the resampling; the source goes before the next step starts.
  picture = platform::Picture{};
  return resized;
}

}  // namespace vantel::pipeline
