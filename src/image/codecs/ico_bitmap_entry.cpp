#include "image/codecs/ico_bitmap_entry.h"

#include "image/codecs/dib_bitmap.h"

namespace vantel::image::codecs {

namespace {

// Icons use the 40-byte info header or a later one; the OS/2 core header never occurs in them.
constexpr std::uint32_t MIN_ICON_HEADER_BYTES = 40;

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

}  // namespace

std::expected<Picture, ImageError> decode_ico_bitmap(std::span<const std::uint8_t> entry, DecodeBudget& budget) {
  if (entry.size() < MIN_ICON_HEADER_BYTES) return fail("ICO bitmap header truncated");
  const std::uint32_t header_bytes = dib_header_size(entry.data());
  if (header_bytes < MIN_ICON_HEADER_BYTES || header_bytes > entry.size()) return fail("malformed ICO bitmap header");
  auto parsed = parse_dib_header(entry.first(header_bytes));
  if (!parsed) return std::unexpected(parsed.error());
  const DibHeader& header = *parsed;
  // Icons are stored bottom-up; a negative (top-down) height is refused.
  if (header.top_down || header.height < 2) return fail("ICO bitmap has no pixels");
  const std::uint16_t bits = header.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return fail("unsupported ICO bitmap depth");
  if (header.compression != DibCompression::none) return fail("unsupported ICO bitmap compression");
  const bool indexed = bits <= 8;
  if (indexed && header.colours_used > (1u << bits)) return fail("ICO bitmap palette too large");

  const std::uint32_t picture_width = header.width;
  const std::uint32_t picture_height = header.height / 2;  // the colour rows, then the mask's
  // Without indexed pixels a palette is optional and then only a hint, but it still sits before
  // the pixels.
  const std::uint64_t palette_entries = indexed ? dib_palette_entries(header) : header.colours_used;
  const std::uint64_t colour_stride = dib_row_stride(picture_width, bits);
  const std::uint64_t mask_stride = dib_row_stride(picture_width, 1);
  const std::uint64_t colour_offset = header_bytes + palette_entries * 4;
  const std::uint64_t mask_offset = colour_offset + colour_stride * picture_height;
  const std::uint64_t end = mask_offset + mask_stride * picture_height;
  const bool has_mask = end <= entry.size();
  if (mask_offset > entry.size() || (!has_mask && bits != 32)) return fail("ICO bitmap truncated");

  if (auto reserved = budget.reserve_raster(picture_width, picture_height, PixelLayout::rgba8); !reserved) {
    return std::unexpected(reserved.error());
  }
  const DibPalette palette =
      read_dib_palette(header, entry.data() + header_bytes, indexed ? static_cast<std::uint32_t>(palette_entries) : 0);
  const DibPixelDecoder pixels(header, palette);

  Picture picture = Picture::allocate(picture_width, picture_height, PixelLayout::rgba8);
  std::uint8_t alpha_seen = 0;
  for (std::uint32_t y = 0; y < picture_height; ++y) {
    const std::uint8_t* in = entry.data() + colour_offset + (picture_height - 1 - y) * colour_stride;
    alpha_seen |= pixels.decode(in, picture_width, picture.row(y), 4);
  }

  // A 32-bit image carries its own alpha, unless every alpha byte is 0 (written before alpha
  // existed): then the mask decides, as for the other depths.
  if (bits == 32 && alpha_seen != 0) return picture;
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
