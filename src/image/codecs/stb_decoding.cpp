/*
 * Decodes through one single-format stb_image instance. The whole input is read into memory, and
 * the format's probe gives the size and channel count. That count chooses a layout, and the raster
 * is reserved from the budget before any pixel is decoded. stb then decodes under a heap scope
 * limited to what the budget has left. Its buffer is copied into a freshly allocated Picture and
 * then released.
 */
#include "image/codecs/stb_decoding.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "image/codecs/budgeted_heap.h"
#include "image/codecs/in_memory_input.h"

namespace vantel::image::codecs {

namespace {

// Float samples are accepted only with 3 or 4 channels. A float image of 1 or 2 channels falls
// through to the same error as an 8-bit image of 5 channels.
std::expected<PixelLayout, ImageError> layout_for(int channels, bool float_samples) {
  if (float_samples) {
    if (channels == 3) return PixelLayout::rgb32f;
    if (channels == 4) return PixelLayout::rgba32f;
  } else {
    switch (channels) {
      case 1: return PixelLayout::gray8;
      case 2: return PixelLayout::gray_alpha8;
      case 3: return PixelLayout::rgb8;
      case 4: return PixelLayout::rgba8;
      default: break;
    }
  }
  return std::unexpected(ImageError{"unsupported channel count"});
}

}  // namespace

std::expected<Picture, ImageError> decode_with_stb(ByteSource& source, DecodeBudget& budget, const StbFormat& format) {
  const auto failed = [&](const char* why) {
    return std::unexpected(ImageError{std::string(format.name) + ": " + why});
  };
  auto bytes = read_input_into_memory(source, budget);
  if (!bytes) return std::unexpected(bytes.error());
  // stb takes the data size as an int, so anything over INT_MAX is refused before the narrowing
  // cast below.
  if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return failed("file too large");
  const int size = static_cast<int>(bytes->size());

  int width = 0, height = 0, channels = 0;
  // Rejecting non-positive sizes here keeps the unsigned casts below from turning a negative size
  // into a huge one.
  if (!format.probe(bytes->data(), size, &width, &height, &channels) || width <= 0 || height <= 0) {
    return failed(format.failure_reason());
  }
  auto layout = layout_for(channels, format.float_samples);
  if (!layout) return failed(layout.error().message.c_str());
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  if (auto reserved = budget.reserve_raster(w, h, *layout); !reserved) return std::unexpected(reserved.error());

  // The scope is opened after the raster reservation, so stb's own allocations are limited to what
  // is left beyond the raster.
  BudgetedHeapScope heap(budget.remaining());
  int loaded_width = 0, loaded_height = 0;
  bool ran_out = false;
  std::unique_ptr<void, void (*)(void*)> pixels(
      format.load(bytes->data(), size, &loaded_width, &loaded_height, channels, &ran_out), format.release);
  // A null result counts as a budget failure only when the heap scope saw its limit hit; otherwise
  // stb's own reason is reported.
  if (pixels == nullptr) return failed(heap.limit_hit() ? "decoding memory limit exceeded" : format.failure_reason());
  if (ran_out) return failed("file ends early");
  // The picture below is sized from the probed values, so the copy is only correct when the loader
  // produced exactly that size.
  if (loaded_width != width || loaded_height != height) return failed("header and image disagree on the size");

  Picture picture = Picture::allocate(w, h, *layout);
  // The loader was asked for the probed channel count, which chose the layout, so its buffer holds
  // the same number of bytes as the picture.
  std::memcpy(picture.pixels.data(), pixels.get(), picture.pixels.size());
  return picture;
}

}  // namespace vantel::image::codecs
