// DecodeBudget: the memory that decoding one file may still allocate.
//
// It starts at the decoding limit. A decoder first reserves its raster (width x height x bytes per
// pixel of the layout it will deliver) before touching any pixel; what remains bounds its own
// working memory. One budget belongs to one decoding call.
#pragma once

#include <cstdint>
#include <expected>

#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// The most bytes that decoding one file may allocate; the decoded raster alone must fit in it.
constexpr std::uint64_t DECODE_ALLOC_LIMIT = 536870912;

class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t limit = DECODE_ALLOC_LIMIT) : remaining_(limit) {}

  std::uint64_t remaining() const { return remaining_; }

  // Takes `bytes` from the budget; fails, taking nothing, when fewer remain. Exactly the
  // remaining amount passes.
  std::expected<void, ImageError> reserve(std::uint64_t bytes) {
    if (bytes > remaining_) return std::unexpected(ImageError{"decoding memory limit exceeded"});
    remaining_ -= bytes;
    return {};
  }

  // Gives back `bytes` taken earlier by reserve, once the memory they stood for has been freed.
  void release(std::uint64_t bytes) { remaining_ += bytes; }

  // Reserves the raster of a picture of this size and layout.
  std::expected<void, ImageError> reserve_raster(std::uint32_t width, std::uint32_t height,
                                                 PixelLayout layout) {
    return reserve(raster_bytes(width, height, layout));
  }

 private:
  std::uint64_t remaining_;
};

}  // namespace vantel::image::codecs
