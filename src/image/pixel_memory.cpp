#include "image/pixel_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vantel::image {

namespace {
// Below this size the ordinary heap is cheaper than a fresh mapping.
constexpr std::size_t HUGE_PAGE_THRESHOLD = std::size_t{4} << 20;
// Mappings are made in whole huge pages, so that pictures of similar size can share one.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// At most MAX_SPARE_BYTES are kept per thread, oldest returned first, so that the memory held
// between files stays bounded and an occasional huge picture does not stay resident.
constexpr std::size_t MAX_SPARES = 3;
constexpr std::size_t MAX_SPARE_BYTES = std::size_t{64} << 20;

struct SpareMapping {
  void* address;
  std::size_t size;
};

// Set once the thread's spares are gone: a picture released during the thread's (or the
// program's) final teardown then returns its mapping straight to the system.
thread_local bool spares_closed = false;

struct SpareMappings {
  SpareMapping entries[MAX_SPARES];
  std::size_t count = 0;
  std::size_t bytes = 0;
  void release_all() {
    for (std::size_t i = 0; i < count; ++i) munmap(entries[i].address, entries[i].size);
    count = 0;
    bytes = 0;
  }
  // Runs when the owning thread ends, so that no thread, a work pool's or any other, has to
  // remember to give its spares back before it finishes.
  ~SpareMappings() {
    release_all();
    spares_closed = true;
  }
};
thread_local SpareMappings spares;

void release_spares() {
  if (!spares_closed) spares.release_all();
}

void* map_memory(std::size_t size) {
  return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// The smallest spare of at least `size` bytes and at most twice that, taken out of the list;
// {nullptr, 0} when there is none.
SpareMapping take_spare(std::size_t size) {
  if (spares_closed) return {nullptr, 0};
  std::size_t best = spares.count;
  for (std::size_t i = 0; i < spares.count; ++i) {
    const std::size_t spare_size = spares.entries[i].size;
    if (spare_size >= size && spare_size / 2 <= size &&
        (best == spares.count || spare_size < spares.entries[best].size)) {
      best = i;
    }
  }
  if (best == spares.count) return {nullptr, 0};
  const SpareMapping taken = spares.entries[best];
  std::memmove(&spares.entries[best], &spares.entries[best + 1], sizeof(SpareMapping) * (spares.count - best - 1));
  --spares.count;
  spares.bytes -= taken.size;
  return taken;
}

// Keeps a released mapping as the newest spare, returning the oldest ones to the system while
// the list is full or holds too many bytes.
void keep_spare(void* address, std::size_t size) {
  if (spares_closed || size > MAX_SPARE_BYTES) {
    munmap(address, size);
    return;
  }
  while (spares.count == MAX_SPARES || spares.bytes + size > MAX_SPARE_BYTES) {
    munmap(spares.entries[0].address, spares.entries[0].size);
    spares.bytes -= spares.entries[0].size;
    std::memmove(&spares.entries[0], &spares.entries[1], sizeof(SpareMapping) * (spares.count - 1));
    --spares.count;
  }
  spares.entries[spares.count++] = {address, size};
  spares.bytes += size;
}

}  // namespace

void release_spare_pixel_memory() { release_spares(); }

PixelBuffer::PixelBuffer(std::size_t size) : size_(size) {
  if (size == 0) return;
  if (size >= HUGE_PAGE_THRESHOLD) {
    if (size > SIZE_MAX - HUGE_PAGE) throw std::bad_alloc();
    const std::size_t whole_pages = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    SpareMapping mapping = take_spare(whole_pages);
    if (mapping.address == nullptr) {
      mapping = {nullptr, whole_pages};
      mapping.address = map_memory(mapping.size);
      if (mapping.address == MAP_FAILED) {
        // The spares may be what is missing: give them back and try once more.
        release_spares();
        mapping.address = map_memory(mapping.size);
      }
      if (mapping.address == MAP_FAILED) throw std::bad_alloc();
      madvise(mapping.address, mapping.size, MADV_HUGEPAGE);
    }
    data_ = std::unique_ptr<std::uint8_t, PixelMemoryRelease>(static_cast<std::uint8_t*>(mapping.address),
                                                               PixelMemoryRelease{mapping.size});
    return;
  }
  // malloc returns memory suitably aligned for float and uint16_t samples.
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  data_ = std::unique_ptr<std::uint8_t, PixelMemoryRelease>(static_cast<std::uint8_t*>(p), PixelMemoryRelease{0});
}

void PixelMemoryRelease::operator()(std::uint8_t* p) const {
  if (mapped_size != 0) {
    keep_spare(p, mapped_size);
  } else {
    std::free(p);
  }
}

}  // namespace vantel::image
