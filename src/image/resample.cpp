#include "image/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image/resample_groups.h"

namespace vantel::image {

namespace {

constexpr std::uint64_t SIDE_MAX = std::numeric_limits<std::uint32_t>::max();

}  // namespace

PictureSize fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                     std::uint32_t box_height) {
  if (box_width == width && box_height == height) return {width, height};

  // round() with halves away from zero, taken as unsigned 64-bit: negatives and NaN become 0,
  // values beyond the range its maximum.
  const auto round_to_u64 = [](double v) -> std::uint64_t {
    const double rounded = std::round(v);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
  };
  const auto into_side_range = [](std::uint64_t v) { return std::clamp<std::uint64_t>(v, 1, SIDE_MAX); };

  const double w_source = width;
  const double h_source = height;
  // fmin takes the other quotient when one is NaN (a 0 box side over a 0 picture side).
  const double ratio = std::fmin(box_width / w_source, box_height / h_source);
  std::uint64_t w = std::max<std::uint64_t>(1, round_to_u64(w_source * ratio));
  std::uint64_t h = std::max<std::uint64_t>(1, round_to_u64(h_source * ratio));

  if (w > SIDE_MAX) {
    w = SIDE_MAX;
    h = into_side_range(round_to_u64(h_source * (static_cast<double>(SIDE_MAX) / w_source)));
  } else if (h > SIDE_MAX) {
    h = SIDE_MAX;
    w = into_side_range(round_to_u64(w_source * (static_cast<double>(SIDE_MAX) / h_source)));
  }
  return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

Picture resize_to_size(const Picture& source, std::uint32_t width, std::uint32_t height) {
  if (source.width == width && source.height == height) return source.clone();

  // With no source samples along an axis there is nothing to resample from; that side stays 0.
  const std::uint32_t target_width = source.width == 0 ? 0 : width;
  const std::uint32_t target_height = source.height == 0 ? 0 : height;
  checked_product(checked_product(target_width, target_height), std::size_t(bytes_per_pixel(source.layout)));
  Picture target = Picture::allocate(target_width, target_height, source.layout);
  if (target_width == 0 || target_height == 0) return target;

  const auto resampler = make_group_resampler(source.layout, source.width, source.height, target_width, target_height);
  // The whole picture is there: a ring as tall as the picture is the picture itself.
  const SourceRows rows{source.pixels.data(), source.row_bytes(), source.height};
  for (std::uint64_t y = 0; y < target_height; y += ROW_GROUP) {
    resampler->make_group(rows, static_cast<std::uint32_t>(y), target);
  }
  return target;
}

}  // namespace vantel::image
