/*
 * Allocates a picture with uninitialised samples, failing with std::bad_alloc on oversized byte
 * counts, and clones one by copying its samples into a fresh allocation.
 */
#include "image/picture.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace vantel::image {

Picture Picture::allocate(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = layout;
  const std::uint64_t bytes = raster_bytes(width, height, layout);
  // UINT64_MAX is raster_bytes' overflow result; counts above PTRDIFF_MAX are refused too.
  if (bytes == UINT64_MAX || bytes > PTRDIFF_MAX) throw std::bad_alloc();
  picture.pixels = PixelBuffer(static_cast<std::size_t>(bytes));
  return picture;
}

Picture Picture::clone() const {
  Picture copy = allocate(width, height, layout);
  // An empty picture has no samples to copy.
  if (pixels.size() != 0) std::memcpy(copy.pixels.data(), pixels.data(), pixels.size());
  return copy;
}

}  // namespace vantel::image
