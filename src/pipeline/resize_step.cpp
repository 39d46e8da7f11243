#include "pipeline/resize_step.h"

#include <utility>

#include "image/codecs/decode_budget.h"

namespace vantel::pipeline {

image::PictureSize resized_size(image::PictureSize size, const std::optional<request::Resize>& resize) {
  if (!resize) return size;
  if (resize->keep_aspect) return image::fit_size(size.width, size.height, resize->width, resize->height);
  return {resize->width, resize->height};
}

image::PictureSize resized_size(const image::Picture& picture, const std::optional<request::Resize>& resize) {
  return resized_size(image::PictureSize{picture.width, picture.height}, resize);
}

bool resize_within_limit(image::PictureSize source, image::PixelLayout layout, image::PictureSize target) {
  // An unchanged size or an empty target resamples nothing.
  if (target == source || target.width == 0 || target.height == 0) return true;
  const std::uint64_t raster = image::raster_bytes(source.width, source.height, layout);
  // What grows with the target is the output's to pay for: a target too large for memory fails
  // the output when it is allocated.
  const std::uint64_t work =
      image::resize_work_bytes(source.width, source.height, layout, target.width, target.height).from_source;
  return raster <= image::codecs::DECODE_ALLOC_LIMIT && work <= image::codecs::DECODE_ALLOC_LIMIT - raster;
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
