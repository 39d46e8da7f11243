#include "image/codecs/farbfeld_decoder.h"

#include <cstring>

#include "image/codecs/integer_loads.h"
#include "image/codecs/raw_rows.h"

namespace vantel::image::codecs {

namespace {
constexpr std::size_t HEADER_BYTES = 16;
constexpr char MAGIC[8] = {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'};

// Turns `count` big-endian 16-bit samples into native ones in place. The memory promises no
// alignment, hence memcpy for each store.
void to_native_order(std::uint8_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t sample = load_u16_be(samples + 2 * i);
    std::memcpy(samples + 2 * i, &sample, sizeof sample);
  }
}

}  // namespace

std::expected<void, ImageError> decode_farbfeld(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver) {
  std::uint8_t header[HEADER_BYTES];
  if (auto read = source.read_exact(header, sizeof header); !read) return std::unexpected(read.error());
  if (std::memcmp(header, MAGIC, sizeof MAGIC) != 0) return std::unexpected(ImageError{"not a farbfeld file"});

  const std::uint32_t width = load_u32_be(header + 8);
  const std::uint32_t height = load_u32_be(header + 12);
  if (width == 0 || height == 0) return std::unexpected(ImageError{"farbfeld image has no pixels"});
  if (auto reserved = budget.reserve_raster(width, height, PixelLayout::rgba16); !reserved) {
    return std::unexpected(reserved.error());
  }

  // A row of the file is exactly the row's bytes, so it is read straight into the picture and
  // turned into native order in place.
  receiver.start(width, height, PixelLayout::rgba16);
  const std::size_t samples_per_row = std::size_t{width} * 4;
  return read_raw_rows(
      receiver, height, samples_per_row * 2,
      [&](std::uint8_t* bytes, std::size_t size) { return source.read_exact(bytes, size); },
      [&](std::uint8_t* bytes, std::uint32_t rows) { to_native_order(bytes, samples_per_row * rows); });
}

std::expected<Picture, ImageError> decode_farbfeld(ByteSource& source, DecodeBudget& budget) {
  return decode_whole([&](PictureReceiver& receiver) { return decode_farbfeld(source, budget, receiver); });
}

}  // namespace vantel::image::codecs
