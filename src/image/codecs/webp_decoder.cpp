#include "image/codecs/webp_decoder.h"

#include <webp/decode.h>

#include <string>

#include "image/codecs/in_memory_input.h"

namespace vantel::image::codecs {

namespace {

// libwebp takes no allocator, so what it will hold is estimated from the header and reserved
// before it starts. A lossless picture is decoded into a whole ARGB copy of its own (4 bytes a
// pixel, plus 17 rows of cache), and its transforms and entropy image may take up to another
// 3/4 of a byte a pixel. A lossy one keeps about 90 bytes per pixel of width (a macroblock row of
// coefficients, the filter cache); its alpha plane is held whole, twice when that plane is itself
// compressed losslessly.
std::uint64_t library_working_bytes(const WebPBitstreamFeatures& features) {
  const auto width = static_cast<std::uint64_t>(features.width), height = static_cast<std::uint64_t>(features.height);
  constexpr std::uint64_t FIXED_BYTES = 256 * 1024;
  if (features.format == 2) return width * height * 5 + 17 * width * 4 + FIXED_BYTES;
  std::uint64_t bytes = 128 * width + FIXED_BYTES;
  if (features.has_alpha) bytes += 2 * width * height;
  return bytes;
}

}  // namespace

std::expected<Picture, ImageError> decode_webp(ByteSource& source, DecodeBudget& budget) {
  auto bytes = read_input_into_memory(source, budget);
  if (!bytes) return std::unexpected(bytes.error());

  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes->data(), bytes->size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
      features.height <= 0) {
    return std::unexpected(ImageError{"WebP: not a readable WebP header"});
  }
  if (features.has_animation) return std::unexpected(ImageError{"WebP: animated files are not supported"});
  const PixelLayout layout = features.has_alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  const auto width = static_cast<std::uint32_t>(features.width), height = static_cast<std::uint32_t>(features.height);
  if (auto reserved = budget.reserve_raster(width, height, layout); !reserved) return std::unexpected(reserved.error());
  if (auto reserved = budget.reserve(library_working_bytes(features)); !reserved) {
    return std::unexpected(reserved.error());
  }

  Picture picture = Picture::allocate(width, height, layout);
  const auto stride = static_cast<int>(picture.row_bytes());
  const uint8_t* decoded =
      features.has_alpha
          ? WebPDecodeRGBAInto(bytes->data(), bytes->size(), picture.pixels.data(), picture.pixels.size(), stride)
          : WebPDecodeRGBInto(bytes->data(), bytes->size(), picture.pixels.data(), picture.pixels.size(), stride);
  if (decoded == nullptr) return std::unexpected(ImageError{"WebP: damaged or truncated data"});
  return picture;
}

}  // namespace vantel::image::codecs
