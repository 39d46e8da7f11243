// The watermark step: draws the request's watermark image onto one picture.
//
// The watermark file is read anew for every picture, so nothing is shared between calls and
// several workers may run the step at once. The step never fails its file: with nothing to draw,
// or a watermark image that cannot be read, the picture stays as it was.
#pragma once

#include <cstdint>
#include <optional>

#include "image/picture.h"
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
// "image"; otherwise, or when its file cannot be opened or decoded, leaves the picture unchanged.
void apply_watermark(image::Picture& picture, const std::optional<request::Watermark>& watermark);

}  // namespace vantel::pipeline
