#include "image/codecs/ico_bitmap_entry.h"

#include <array>

#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {

constexpr std::uint32_t INFO_HEADER_BYTES = 40;
constexpr std::uint32_t BI_RGB = 0;

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

// Rows of a DIB are padded to whole 32-bit words.
constexpr std::uint64_t row_stride(std::uint64_t width, std::uint32_t bits_per_pixel) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

}  // namespace

std::expected<Picture, ImageError> decode_ico_bitmap(std::span<const std::uint8_t> entry, DecodeBudget& budget) {
  if (entry.size() < INFO_HEADER_BYTES) return fail("ICO bitmap header truncated");
  const std::uint32_t header_bytes = load_u32_le(entry.data());
  const auto width = static_cast<std::int32_t>(load_u32_le(entry.data() + 4));
  const auto doubled_height = static_cast<std::int32_t>(load_u32_le(entry.data() + 8));
  const std::uint16_t bits = load_u16_le(entry.data() + 14);
  const std::uint32_t compression = load_u32_le(entry.data() + 16);
  const std::uint32_t colours_used = load_u32_le(entry.data() + 32);
  if (header_bytes < INFO_HEADER_BYTES || header_bytes > entry.size()) return fail("malformed ICO bitmap header");
  // Icons are stored bottom-up; a negative (top-down) height is refused.
  if (width <= 0 || doubled_height < 2) return fail("ICO bitmap has no pixels");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return fail("unsupported ICO bitmap depth");
  if (compression != BI_RGB) return fail("unsupported ICO bitmap compression");
  const bool indexed = bits <= 8;
  if (indexed && colours_used > (1u << bits)) return fail("ICO bitmap palette too large");

  const auto picture_width = static_cast<std::uint32_t>(width);
  const auto picture_height = static_cast<std::uint32_t>(doubled_height / 2);
  // Without indexed pixels a palette is optional and then only a hint, but it still sits before
  // the pixels.
  const std::uint64_t palette_entries = indexed && colours_used == 0 ? (1u << bits) : colours_used;
  const std::uint64_t colour_stride = row_stride(picture_width, bits);
  const std::uint64_t mask_stride = row_stride(picture_width, 1);
  const std::uint64_t colour_offset = header_bytes + palette_entries * 4;
  const std::uint64_t mask_offset = colour_offset + colour_stride * picture_height;
  const std::uint64_t end = mask_offset + mask_stride * picture_height;
  const bool has_mask = end <= entry.size();
  if (mask_offset > entry.size() || (!has_mask && bits != 32)) return fail("ICO bitmap truncated");

  if (auto reserved = budget.reserve_raster(picture_width, picture_height, PixelLayout::rgba8); !reserved) {
    return std::unexpected(reserved.error());
  }
  std::array<std::array<std::uint8_t, 3>, 256> palette{};  // missing entries stay black
  if (indexed) {
    for (std::size_t i = 0; i < palette_entries; ++i) {
      const std::uint8_t* bgr = entry.data() + header_bytes + 4 * i;
      palette[i] = {bgr[2], bgr[1], bgr[0]};
    }
  }

  Picture picture = Picture::allocate(picture_width, picture_height, PixelLayout::rgba8);
  bool any_alpha = false;
  for (std::uint32_t y = 0; y < picture_height; ++y) {
    const std::uint8_t* in = entry.data() + colour_offset + (picture_height - 1 - y) * colour_stride;
    std::uint8_t* out = picture.row(y);
    for (std::size_t x = 0; x < picture_width; ++x, out += 4) {
      if (indexed) {
        const std::size_t bit_offset = x * bits;
        const unsigned index = (in[bit_offset / 8] >> (8 - bits - bit_offset % 8)) & ((1u << bits) - 1);
        out[0] = palette[index][0];
        out[1] = palette[index][1];
        out[2] = palette[index][2];
        out[3] = 255;
      } else {
        const std::uint8_t* bgr = in + x * (bits / 8);
        out[0] = bgr[2];
        out[1] = bgr[1];
        out[2] = bgr[0];
        out[3] = bits == 32 ? bgr[3] : 255;
        any_alpha = any_alpha || out[3] != 0;
      }
    }
  }

  if (bits == 32 && any_alpha) return picture;
  for (std::uint32_t y = 0; y < picture_height; ++y) {
    std::uint8_t* out = picture.row(y);
    if (!has_mask) {
      // A 32-bit image with neither alpha nor mask is opaque.
      for (std::size_t x = 0; x < picture_width; ++x) out[4 * x + 3] = 255;
      continue;
    }
    const std::uint8_t* mask = entry.data() + mask_offset + (picture_height - 1 - y) * mask_stride;
    for (std::size_t x = 0; x < picture_width; ++x) {
      const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
      out[4 * x + 3] = transparent ? 0 : 255;
    }
  }
  return picture;
}

}  // namespace vantel::image::codecs
