/*
 * Owns pixel memory and builds pictures on it. Buffers of 4 MiB or more come from an anonymous
 * mapping advised for huge pages, and smaller ones come from malloc. The deleter's recorded mapped
 * size (0 for malloc) chooses munmap or free on release. Picture::allocate sizes the buffer with
 * raster_bytes, and clone copies into a fresh allocation.
 */
#include "platform/picture.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace vantel::platform {

namespace {
// Below this size the ordinary heap is cheaper than a fresh mapping.
constexpr std::size_t HUGE_PAGE_THRESHOLD = std::size_t{4} << 20;
}  // namespace

PixelBuffer::PixelBuffer(std::size_t size) : size_(size) {
  if (size == 0) return;
  if (size >= HUGE_PAGE_THRESHOLD) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // This is advice only: its result is ignored, and the mapping works with or without huge
    // pages.
    madvise(p, size, MADV_HUGEPAGE);
    // munmap needs the length, so the deleter carries it.
    data_ = std::unique_ptr<std::uint8_t, PixelMemoryRelease>(static_cast<std::uint8_t*>(p), PixelMemoryRelease{size});
    return;
  }
  // malloc returns memory suitably aligned for float and uint16_t samples.
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  // A mapped size of 0 marks a malloc block, so release calls free.
  data_ = std::unique_ptr<std::uint8_t, PixelMemoryRelease>(static_cast<std::uint8_t*>(p), PixelMemoryRelease{0});
}

void PixelMemoryRelease::operator()(std::uint8_t* p) const {
  if (mapped_size != 0) {
    munmap(p, mapped_size);
  } else {
    std::free(p);
  }
}

Picture Picture::allocate(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = layout;
  const std::uint64_t bytes = raster_bytes(width, height, layout);
  // A size of UINT64_MAX, or one past PTRDIFF_MAX, is refused as bad_alloc before any memory is
  // taken.
  if (bytes == UINT64_MAX || bytes > PTRDIFF_MAX) throw std::bad_alloc();
  picture.pixels = PixelBuffer(static_cast<std::size_t>(bytes));
  return picture;
}

Picture Picture::clone() const {
  Picture copy = allocate(width, height, layout);
  // An empty picture has no data pointer, so the copy is skipped.
  if (pixels.size() != 0) std::memcpy(copy.pixels.data(), pixels.data(), pixels.size());
  return copy;
}

}  // namespace vantel::platform
