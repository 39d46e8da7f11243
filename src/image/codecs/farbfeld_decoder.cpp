#include "image/codecs/farbfeld_decoder.h"

#include <cstring>

#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {
constexpr std::size_t HEADER_BYTES = 16;
constexpr char MAGIC[8] = {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'};
}  // namespace

std::expected<Picture, ImageError> decode_farbfeld(ByteSource& source, DecodeBudget& budget) {
  std::uint8_t header[HEADER_BYTES];
  if (auto read = source.read_exact(header, sizeof header); !read) return std::unexpected(read.error());
  if (std::memcmp(header, MAGIC, sizeof MAGIC) != 0) return std::unexpected(ImageError{"not a farbfeld file"});

  const std::uint32_t width = load_u32_be(header + 8);
  const std::uint32_t height = load_u32_be(header + 12);
  if (width == 0 || height == 0) return std::unexpected(ImageError{"farbfeld image has no pixels"});
  if (auto reserved = budget.reserve_raster(width, height, PixelLayout::rgba16); !reserved) {
    return std::unexpected(reserved.error());
  }

  // The file's samples are exactly the raster's bytes, so they are read straight into it and
  // turned into native order in place.
  Picture picture = Picture::allocate(width, height, PixelLayout::rgba16);
  if (auto read = source.read_exact(picture.pixels.data(), picture.pixels.size()); !read) {
    return std::unexpected(read.error());
  }
  const std::uint8_t* bytes = picture.pixels.data();
  for (std::uint16_t& sample : picture.samples<std::uint16_t>()) {
    sample = load_u16_be(bytes);
    bytes += 2;
  }
  return picture;
}

}  // namespace vantel::image::codecs
