// Pixel memory: the sample buffers of pictures and the per-thread cache of large ones.
//
// A worker converts one file after another, and its pictures are mostly the same few sizes, so a
// thread keeps the large buffers it releases for its next pictures instead of having the kernel
// map and zero tens of megabytes again for every file. The cache belongs to the thread that
// released the buffers: no other thread sees it, so nothing here takes a lock. It holds the last
// three such buffers and at most 64 MiB; it is emptied by release_spare_pixel_memory, and on its
// own when its thread ends (the main thread's when the program exits), so a work pool's threads
// give their spares back as they finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantel::image {

// Frees pixel memory from either the heap (mapped_size 0) or a private mapping, which the
// calling thread keeps as a spare where the cache has room.
struct PixelMemoryRelease {
  std::size_t mapped_size;
  void operator()(std::uint8_t* p) const;
};

// Owns the sample memory of a picture. Large buffers are backed by transparent huge pages where
// the system offers them, which keeps fresh buffers from costing a page fault per 4 KiB, and come
// from the releasing thread's spares when one of a similar size is there.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Allocates `size` bytes, left uninitialised. Throws std::bad_alloc when memory runs out.
  explicit PixelBuffer(std::size_t size);

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t, PixelMemoryRelease> data_{nullptr, PixelMemoryRelease{0}};
  std::size_t size_ = 0;
};

// Returns to the system the pixel memory that the calling thread keeps for its next pictures.
// Memory of buffers that are still alive is not touched, and the thread may keep spares again
// afterwards. Only the thread that did the work needs to call it, and only to free the memory
// before the thread ends.
void release_spare_pixel_memory();

}  // namespace vantel::image
