// The watermark step: draws the request's watermark image onto one picture.
//
// The watermark itself comes from the batch's WatermarkCache, which reads its file once and fits
// it once per size; several workers may run the step at once on one cache. The step never fails
// its file: with nothing to draw, or a watermark image that cannot be read or fitted, the picture
// stays as it was.
#pragma once

#include <cstdint>
#include <optional>

#include "image/picture.h"
#include "pipeline/watermark_cache.h"
#include "request/request.h"

namespace vantel::pipeline {

inline constexpr std::uint32_t WATERMARK_SCALE_DIVISOR = 5;
inline constexpr std::uint32_t WATERMARK_MARGIN = 20;

// Where the watermark's top-left corner goes for a fitted watermark of w x h on a picture of
// W x H; "top-left", "top-right" and "bottom-left" name their corners, any other text the
// bottom-right one.
struct WatermarkAnchor {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};
WatermarkAnchor watermark_anchor(std::string_view position, std::uint32_t picture_width,
                                 std::uint32_t picture_height, std::uint32_t watermark_width,
                                 std::uint32_t watermark_height);

// Scales the alpha of every pixel of an 8-bit RGBA picture by `opacity` clamped to 0..1.
void apply_opacity(image::Picture& rgba, float opacity);

// Draws the watermark onto `picture` in place when `watermark` is present and its type is exactly
// "image", taking it fitted from `cache`, which must be the cache of that watermark's file;
// otherwise, or when the cache has nothing for this picture's size, leaves the picture unchanged.
// Throws std::bad_alloc when the opacity's copy of the fitted watermark cannot be allocated.
void apply_watermark(image::Picture& picture, const std::optional<request::Watermark>& watermark,
                     WatermarkCache& cache);

// The same for a single picture, with a cache of its own: the watermark file is read for this call.
void apply_watermark(image::Picture& picture, const std::optional<request::Watermark>& watermark);

}  // namespace vantel::pipeline
