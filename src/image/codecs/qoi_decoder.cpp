#include "image/codecs/qoi_decoder.h"

#include <cstring>
#include <limits>
#include <memory>

#include "image/codecs/budgeted_heap.h"
#include "image/codecs/in_memory_input.h"

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#define QOI_MALLOC(size) ::vantel::image::codecs::budgeted_malloc(size)
#define QOI_FREE(block) ::vantel::image::codecs::budgeted_free(block)
#include <qoi.h>

namespace vantel::image::codecs {

namespace {

constexpr std::size_t QOI_HEADER_BYTES = 14;
constexpr std::uint8_t QOI_END_MARKER[8] = {0, 0, 0, 0, 0, 0, 0, 1};

std::uint32_t big_endian_u32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

std::expected<Picture, ImageError> decode_qoi(ByteSource& source, DecodeBudget& budget) {
  auto bytes = read_input_into_memory(source, budget);
  if (!bytes) return std::unexpected(bytes.error());
  // qoi.h only reveals the header by allocating the pixels, so the header is read here first.
  if (bytes->size() < QOI_HEADER_BYTES || std::memcmp(bytes->data(), "qoif", 4) != 0) {
    return std::unexpected(ImageError{"QOI: not a QOI header"});
  }
  // qoi.h pads missing data with the last pixel, so a cut-off file would pass as a good one; every
  // complete file ends with the end marker.
  if (bytes->size() < QOI_HEADER_BYTES + sizeof QOI_END_MARKER ||
      std::memcmp(bytes->data() + bytes->size() - sizeof QOI_END_MARKER, QOI_END_MARKER, sizeof QOI_END_MARKER) != 0) {
    return std::unexpected(ImageError{"QOI: missing end marker (truncated file)"});
  }
  const std::uint32_t width = big_endian_u32(bytes->data() + 4), height = big_endian_u32(bytes->data() + 8);
  const int channels = (*bytes)[12];
  if (channels != 3 && channels != 4) return std::unexpected(ImageError{"QOI: bad channel count"});
  const PixelLayout layout = channels == 4 ? PixelLayout::rgba8 : PixelLayout::rgb8;
  if (auto reserved = budget.reserve_raster(width, height, layout); !reserved) return std::unexpected(reserved.error());
  if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(ImageError{"QOI: file too large"});
  }

  BudgetedHeapScope heap(budget.remaining());
  qoi_desc description{};
  std::unique_ptr<void, void (*)(void*)> pixels(
      qoi_decode(bytes->data(), static_cast<int>(bytes->size()), &description, 0), budgeted_free);
  if (pixels == nullptr) {
    return std::unexpected(ImageError{heap.limit_hit() ? "decoding memory limit exceeded" : "QOI: bad header"});
  }
  Picture picture = Picture::allocate(width, height, layout);
  std::memcpy(picture.pixels.data(), pixels.get(), picture.pixels.size());
  return picture;
}

}  // namespace vantel::image::codecs
