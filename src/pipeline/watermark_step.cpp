#include "pipeline/watermark_step.h"

#include <algorithm>
#include <cmath>

#include "image/composite.h"

namespace vantel::pipeline {

namespace {

std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) { return a >= b ? a - b : 0; }

// Clamps into lo..hi but lets a NaN through, as the opacity arithmetic requires.
float clamp_keeping_nan(float value, float lo, float hi) {
  if (value < lo) return lo;
  if (value > hi) return hi;
  return value;
}

}  // namespace

WatermarkAnchor watermark_anchor(std::string_view position, std::uint32_t picture_width,
                                 std::uint32_t picture_height, std::uint32_t watermark_width,
                                 std::uint32_t watermark_height) {
  // Sums wrap like the unsigned 32-bit arithmetic they stand for.
  const std::uint32_t right = saturating_sub(picture_width, watermark_width + WATERMARK_MARGIN);
  const std::uint32_t bottom = saturating_sub(picture_height, watermark_height + WATERMARK_MARGIN);
  if (position == "top-left") return {WATERMARK_MARGIN, WATERMARK_MARGIN};
  if (position == "top-right") return {right, WATERMARK_MARGIN};
  if (position == "bottom-left") return {WATERMARK_MARGIN, bottom};
  return {right, bottom};
}

void apply_opacity(image::Picture& rgba, float opacity) {
  const float o = clamp_keeping_nan(opacity, 0.0f, 1.0f);
  auto samples = rgba.samples<std::uint8_t>();
  for (std::size_t i = 3; i < samples.size(); i += 4) {
    const float p = clamp_keeping_nan(static_cast<float>(samples[i]) * o, 0.0f, 255.0f);
    samples[i] = std::isnan(p) ? 0 : static_cast<std::uint8_t>(p);
  }
}

void apply_watermark(image::Picture& picture, const std::optional<request::Watermark>& watermark,
                     WatermarkCache& cache) {
  if (!watermark || watermark->type != "image") return;

  const std::uint32_t box = std::min(picture.width, picture.height) / WATERMARK_SCALE_DIVISOR;
  // An unreadable watermark is no error: the picture goes on without it.
  const std::shared_ptr<const image::Picture> fitted = cache.fitted(box);
  if (!fitted) return;

  const WatermarkAnchor anchor =
      watermark_anchor(watermark->position, picture.width, picture.height, fitted->width, fitted->height);
  // The cached watermark is shared by the workers, so the opacity goes onto a copy.
  image::Picture rgba = fitted->clone();
  apply_opacity(rgba, watermark->opacity);
  image::overlay_image(picture, rgba, anchor.x, anchor.y);
}

void apply_watermark(image::Picture& picture, const std::optional<request::Watermark>& watermark) {
  if (!watermark || watermark->type != "image") return;
  WatermarkCache cache(watermark->value);
  apply_watermark(picture, watermark, cache);
}

}  // namespace vantel::pipeline
