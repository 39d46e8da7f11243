/*
 * Turns DIB info headers of every known size into a DibHeader, reads the masks stored after a
 * 40-byte header and the palette, and converts stored pixels to 8-bit RGB or RGBA. A caller parses
 * the header first, reads the trailing masks when mask_bytes_after_header is not 0, builds the
 * palette, and only then constructs a DibPixelDecoder, because the constructor turns the final
 * masks into per-channel lookup tables and keeps a reference to the palette. decode then converts
 * one run of pixels at a time, by palette index, by byte reordering or by masked table lookup.
 */
#include "image/codecs/dib_bitmap.h"

#include <algorithm>
#include <bit>

#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {

constexpr std::uint32_t INFO_HEADER_BYTES = 40;
constexpr std::uint32_t V2_HEADER_BYTES = 52;
constexpr std::uint32_t V3_HEADER_BYTES = 56;
constexpr std::uint32_t V4_HEADER_BYTES = 108;
constexpr std::uint32_t V5_HEADER_BYTES = 124;

// Compression codes of the info header.
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

constexpr DibMasks MASKS_555{0x7C00, 0x03E0, 0x001F, 0};
constexpr DibMasks MASKS_BGRA{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

bool known_header_size(std::uint32_t size) {
  return size == DIB_CORE_HEADER_BYTES || size == INFO_HEADER_BYTES || size == V2_HEADER_BYTES ||
         size == V3_HEADER_BYTES || size == V4_HEADER_BYTES || size == V5_HEADER_BYTES;
}

}  // namespace

std::uint32_t dib_header_size(const std::uint8_t* first_four_bytes) { return load_u32_le(first_four_bytes); }

std::expected<DibHeader, ImageError> parse_dib_header(std::span<const std::uint8_t> bytes) {
  // The first four bytes must state the span's own length, so the caller sizes the span with
  // dib_header_size; fewer than four bytes cannot even hold that size.
  if (bytes.size() < 4 || dib_header_size(bytes.data()) != bytes.size()) return fail("malformed bitmap header");
  DibHeader header;
  header.header_bytes = static_cast<std::uint32_t>(bytes.size());
  if (!known_header_size(header.header_bytes)) return fail("unsupported bitmap header version");
  const std::uint8_t* at = bytes.data();

  std::uint32_t compression = BI_RGB;
  // The core header has no compression field, so compression stays BI_RGB for it.
  if (header.header_bytes == DIB_CORE_HEADER_BYTES) {
    // The OS/2 core header: unsigned 16-bit sides, always bottom-up, 3-byte palette entries.
    header.width = load_u16_le(at + 4);
    header.height = load_u16_le(at + 6);
    header.bits = load_u16_le(at + 10);
    header.palette_entry_bytes = 3;
  } else {
    const auto width = static_cast<std::int32_t>(load_u32_le(at + 4));
    const auto height = static_cast<std::int32_t>(load_u32_le(at + 8));
    // Negating INT32_MIN would overflow, so it is refused; a height of -100 gives a top-down
    // picture 100 rows high.
    if (width <= 0 || height == 0 || height == INT32_MIN) return fail("bitmap has no pixels");
    header.width = static_cast<std::uint32_t>(width);
    header.top_down = height < 0;
    header.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    header.bits = load_u16_le(at + 14);
    compression = load_u32_le(at + 16);
    header.colours_used = load_u32_le(at + 32);
  }
  // The core header's unsigned 16-bit sides are only checked for 0 here.
  if (header.width == 0 || header.height == 0) return fail("bitmap has no pixels");
  const std::uint16_t bits = header.bits;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return fail("unsupported bitmap depth");
  }

  switch (compression) {
    case BI_RGB:
      header.compression = DibCompression::none;
      // Without bit fields the masks in a V2 to V5 header mean nothing.
      if (bits == 16) header.masks = MASKS_555;
      if (bits == 32) {
        header.masks = MASKS_BGRA;
        header.alpha_unless_all_zero = true;
      }
      return header;
    case BI_RLE8:
    case BI_RLE4:
      // RLE8 needs exactly 8 bits per pixel and RLE4 exactly 4.
      if (bits != (compression == BI_RLE8 ? 8 : 4)) return fail("bitmap RLE does not suit its depth");
      header.compression = compression == BI_RLE8 ? DibCompression::rle8 : DibCompression::rle4;
      return header;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
      if (bits != 16 && bits != 32) return fail("bitmap bit fields need 16 or 32 bits");
      header.compression = DibCompression::bit_fields;
      if (header.header_bytes == INFO_HEADER_BYTES) {
        // BI_ALPHABITFIELDS adds a fourth, alpha mask, hence 16 bytes instead of 12.
        header.mask_bytes_after_header = compression == BI_ALPHABITFIELDS ? 16 : 12;
        return header;
      }
      if (header.header_bytes < V2_HEADER_BYTES) return fail("bitmap bit fields without masks");
      header.masks.red = load_u32_le(at + 40);
      header.masks.green = load_u32_le(at + 44);
      header.masks.blue = load_u32_le(at + 48);
      // A 52-byte V2 header has no alpha mask, so alpha stays 0 and the pixels have no alpha.
      if (header.header_bytes >= V3_HEADER_BYTES) header.masks.alpha = load_u32_le(at + 52);
      return header;
    default:
      return fail("unsupported bitmap compression");
  }
}

void read_dib_masks_after_header(DibHeader& header, const std::uint8_t* bytes) {
  header.masks.red = load_u32_le(bytes);
  header.masks.green = load_u32_le(bytes + 4);
  header.masks.blue = load_u32_le(bytes + 8);
  if (header.mask_bytes_after_header >= 16) header.masks.alpha = load_u32_le(bytes + 12);
}

std::uint32_t dib_palette_entries(const DibHeader& header) {
  // A stated count wins even above 256; with none, 4 bits gives 16 entries and 16 bits or more
  // gives 0.
  if (header.colours_used != 0) return header.colours_used;
  return header.bits <= 8 ? 1u << header.bits : 0;
}

DibPalette read_dib_palette(const DibHeader& header, const std::uint8_t* bytes, std::uint32_t entries) {
  DibPalette palette;
  // Entries past 256 are skipped; `bytes` must still hold count times palette_entry_bytes bytes.
  const std::uint32_t count = std::min<std::uint32_t>(entries, 256);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* bgr = bytes + std::size_t{i} * header.palette_entry_bytes;
    // Entries are stored blue, green, red, followed by an unused byte when they are 4 bytes long.
    palette.colours[i] = {bgr[2], bgr[1], bgr[0]};
  }
  return palette;
}

DibPixelDecoder::Channel DibPixelDecoder::make_channel(std::uint32_t mask) {
  Channel channel;
  channel.mask = mask;
  if (mask == 0) return channel;  // the table stays all 0
  // For mask 0x7C00: shift 10, width 5, drop 0, kept 5; a 10-bit mask gives drop 2 and keeps its
  // top 8 bits.
  channel.shift = std::countr_zero(mask);
  const int width = 32 - std::countl_zero(mask) - channel.shift;
  channel.drop = std::max(0, width - 8);
  const int kept = width - channel.drop;
  // Repeating the bits of a narrow value fills the 8 bits so that its largest value becomes 255.
  for (std::uint32_t value = 0; value < (1u << kept); ++value) {
    std::uint32_t widened = 0;
    // With kept 5 and value 31: 31 << 3 = 248, then 31 >> 2 = 7, giving 255; value 16 gives 128 |
    // 4 = 132. With kept 8 the loop runs once, leaving the value unchanged.
    for (int filled = 8 - kept; filled > -kept; filled -= kept) {
      widened |= filled >= 0 ? value << filled : value >> -filled;
    }
    channel.widened[value] = static_cast<std::uint8_t>(widened);
  }
  return channel;
}

DibPixelDecoder::DibPixelDecoder(const DibHeader& header, const DibPalette& palette)
    : bits_(header.bits),
      plain_bgr_(header.bits == 24 || (header.bits == 32 && header.masks.red == MASKS_BGRA.red &&
                                       header.masks.green == MASKS_BGRA.green &&
                                       header.masks.blue == MASKS_BGRA.blue &&
                                       (header.masks.alpha == MASKS_BGRA.alpha || header.masks.alpha == 0))),
      has_alpha_(header.bits >= 16 && header.bits != 24 && header.masks.alpha != 0),
      palette_(palette),
      red_(make_channel(header.masks.red)),
      green_(make_channel(header.masks.green)),
      blue_(make_channel(header.masks.blue)),
      alpha_(make_channel(header.masks.alpha)) {}

std::uint8_t DibPixelDecoder::decode(const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                                     int out_channels) const {
  const std::size_t step = static_cast<std::size_t>(out_channels);
  std::uint8_t alpha_seen = 0;
  if (bits_ <= 8) {
    // Indices are packed from the high bits down: at 4 bits, pixel 0 is the high nibble (shift 4)
    // and pixel 1 the low one (shift 0).
    const unsigned index_mask = (1u << bits_) - 1;
    for (std::size_t x = 0; x < count; ++x, out += step) {
      const std::size_t bit_offset = x * bits_;
      const unsigned index = (in[bit_offset / 8] >> (8 - bits_ - bit_offset % 8)) & index_mask;
      const auto& colour = palette_.colours[index];
      out[0] = colour[0];
      out[1] = colour[1];
      out[2] = colour[2];
      if (step == 4) out[3] = 255;
    }
    // Indexed pixels are always opaque, so with 4 channels the result is 255 without scanning.
    return step == 4 ? 255 : 0;
  }
  if (plain_bgr_) {
    // 3 bytes per pixel at 24 bits and 4 at 32; the fourth byte counts as alpha only when
    // has_alpha_ is set.
    const std::size_t in_step = bits_ / 8;
    for (std::size_t x = 0; x < count; ++x, in += in_step, out += step) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (step == 4) {
        out[3] = has_alpha_ ? in[3] : 255;
        // A result of 0 means every alpha written was 0, which is how a caller spots the all-zero
        // case of alpha_unless_all_zero.
        alpha_seen |= out[3];
      }
    }
    return alpha_seen;
  }
  // Pixels are read little-endian as 16- or 32-bit words and split by each channel's mask and
  // table.
  for (std::size_t x = 0; x < count; ++x, out += step) {
    std::uint32_t pixel;
    if (bits_ == 16) {
      pixel = load_u16_le(in);
      in += 2;
    } else {
      pixel = load_u32_le(in);
      in += 4;
    }
    out[0] = extract(red_, pixel);
    out[1] = extract(green_, pixel);
    out[2] = extract(blue_, pixel);
    if (step == 4) {
      out[3] = has_alpha_ ? extract(alpha_, pixel) : 255;
      alpha_seen |= out[3];
    }
  }
  return alpha_seen;
}

}  // namespace vantel::image::codecs
