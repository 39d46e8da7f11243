/*
 * Decodes TGA through one buffered reader, read strictly in file order: 18-byte header, ID field,
 * colour map, then pixels. The header picks a PixelFormat, which is the one for the map's entries
 * in a colour-mapped file. The raster and any decoded map are reserved from the budget before they
 * are allocated. Plain raw images are converted a chunk at a time. Run-length or colour-mapped
 * images are decoded pixel by pixel. Both paths write through the same convert step and place rows
 * by the origin bits.
 */
#include "image/codecs/tga_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "image/codecs/buffered_reader.h"
#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {

constexpr std::size_t HEADER_BYTES = 18;
// Origin bits of the descriptor byte at offset 17. With neither bit set, the first stored pixel is
// the bottom-left one.
constexpr std::uint8_t ORIGIN_RIGHT = 0x10;
constexpr std::uint8_t ORIGIN_TOP = 0x20;
// Raw pixels are read this many bytes at a time: a whole number of pixels of 1 to 4 bytes.
constexpr std::size_t RAW_CHUNK_BYTES = 8184;

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

// How one stored pixel (or colour map entry) becomes the samples of the picture's layout.
enum class StoredPixel : std::uint8_t { gray, gray_alpha, rgb555, bgr, bgra };

// stored_bytes is what one pixel or map entry takes in the file. layout is what it becomes in the
// picture.
struct PixelFormat {
  StoredPixel stored;
  std::size_t stored_bytes;
  PixelLayout layout;
};

// The format for a pixel or map entry of `bits`, in a gray image or not; nothing for depths we do
// not read.
std::optional<PixelFormat> format_for(unsigned bits, bool gray) {
  if (gray) {
    if (bits == 8) return PixelFormat{StoredPixel::gray, 1, PixelLayout::gray8};
    // Two bytes of gray image data are read as gray followed by alpha.
    if (bits == 16) return PixelFormat{StoredPixel::gray_alpha, 2, PixelLayout::gray_alpha8};
    return std::nullopt;
  }
  switch (bits) {
    // 8-bit true colour has one sample, so it is read exactly like gray.
    case 8: return PixelFormat{StoredPixel::gray, 1, PixelLayout::gray8};
    case 15:
    case 16: return PixelFormat{StoredPixel::rgb555, 2, PixelLayout::rgb8};
    case 24: return PixelFormat{StoredPixel::bgr, 3, PixelLayout::rgb8};
    case 32: return PixelFormat{StoredPixel::bgra, 4, PixelLayout::rgba8};
    default: return std::nullopt;
  }
}

// Writes channel_count(layout) bytes to `out`: 1, 2, 3 or 4, matching the layout that format_for
// paired with `stored`.
inline void convert(StoredPixel stored, const std::uint8_t* in, std::uint8_t* out) {
  switch (stored) {
    case StoredPixel::gray: out[0] = in[0]; return;
    case StoredPixel::gray_alpha:
      out[0] = in[0];
      out[1] = in[1];
      return;
    case StoredPixel::rgb555: {
      const unsigned value = load_u16_le(in);
      // Red sits in bits 10 to 14 of the little-endian word and blue in bits 0 to 4. For example,
      // a channel of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
      out[0] = static_cast<std::uint8_t>(((value >> 10) & 31) * 255 / 31);
      out[1] = static_cast<std::uint8_t>(((value >> 5) & 31) * 255 / 31);
      out[2] = static_cast<std::uint8_t>((value & 31) * 255 / 31);
      return;
    }
    case StoredPixel::bgr:
      // The file stores blue first, so the bytes are reversed into RGB order.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      return;
    case StoredPixel::bgra:
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
      return;
  }
}

// One instantiation per stored kind lets the switch in convert fold to a constant. in_step has to
// match the stored_bytes that format_for gives for the same kind.
template <StoredPixel stored>
std::uint8_t* convert_run_of(const std::uint8_t* in, std::size_t count, std::uint8_t* out, std::ptrdiff_t step) {
  constexpr std::size_t in_step = stored == StoredPixel::gray ? 1 : stored == StoredPixel::bgr ? 3
                                  : stored == StoredPixel::bgra ? 4 : 2;
  // `step` may be negative, so `out` walks leftwards through a row whose origin is at the right.
  for (std::size_t i = 0; i < count; ++i, in += in_step, out += step) convert(stored, in, out);
  return out;
}

// Converts `count` stored pixels from `in`, writing each to `out` and moving `out` by `step`
// bytes after it; returns where the next pixel goes.
std::uint8_t* convert_run(StoredPixel stored, const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                          std::ptrdiff_t step) {
  switch (stored) {
    case StoredPixel::gray: return convert_run_of<StoredPixel::gray>(in, count, out, step);
    case StoredPixel::gray_alpha: return convert_run_of<StoredPixel::gray_alpha>(in, count, out, step);
    case StoredPixel::rgb555: return convert_run_of<StoredPixel::rgb555>(in, count, out, step);
    case StoredPixel::bgr: return convert_run_of<StoredPixel::bgr>(in, count, out, step);
    case StoredPixel::bgra: return convert_run_of<StoredPixel::bgra>(in, count, out, step);
  }
  // Reached only for a value outside the enum; `out` is returned unmoved.
  return out;
}

struct TgaHeader {
  std::uint8_t id_bytes;
  bool has_map;
  bool colour_mapped;
  bool gray;
  bool run_length;
  std::uint16_t map_first;
  std::uint16_t map_length;
  std::uint8_t map_entry_bits;
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t bits;
  bool from_right;
  bool from_top;
};

std::expected<TgaHeader, ImageError> read_header(BufferedReader& reader) {
  // take yields the 18 header bytes, or null when the source ends first.
  const std::uint8_t* bytes = reader.take(HEADER_BYTES);
  if (bytes == nullptr) return std::unexpected(reader.end_error());
  TgaHeader header;
  header.id_bytes = bytes[0];
  const std::uint8_t map_type = bytes[1];
  const std::uint8_t image_type = bytes[2];
  if (map_type > 1) return fail("not a TGA file");
  header.has_map = map_type == 1;
  // Types 1 to 3 are raw and 9 to 11 are their run-length forms, so subtracting 8 gives a common
  // kind. For example, type 10 is run-length true colour (kind 2), and type 8 fails as kind 8.
  header.run_length = image_type >= 9;
  const std::uint8_t kind = header.run_length ? image_type - 8 : image_type;
  if (kind < 1 || kind > 3 || image_type > 11) return fail("unsupported TGA image type");
  header.colour_mapped = kind == 1;
  header.gray = kind == 3;
  header.map_first = load_u16_le(bytes + 3);
  header.map_length = load_u16_le(bytes + 5);
  header.map_entry_bits = bytes[7];
  // Width and height are 16-bit, so the raster never exceeds 65535 by 65535 pixels.
  header.width = load_u16_le(bytes + 12);
  header.height = load_u16_le(bytes + 14);
  header.bits = bytes[16];
  header.from_right = (bytes[17] & ORIGIN_RIGHT) != 0;
  header.from_top = (bytes[17] & ORIGIN_TOP) != 0;
  if (header.width == 0 || header.height == 0) return fail("TGA image has no pixels");
  // Requiring at least one entry means the fallback to entry 0 for out-of-range indices always has
  // an entry to copy.
  if (header.colour_mapped && (!header.has_map || header.map_length == 0)) return fail("TGA colour map missing");
  return header;
}

// Raw true-colour or gray rows, read in chunks of whole pixels.
std::expected<void, ImageError> read_raw_rows(BufferedReader& reader, const TgaHeader& header,
                                              const PixelFormat& format, Picture& picture) {
  const std::uint32_t width = header.width, height = header.height;
  const auto channels = static_cast<std::ptrdiff_t>(channel_count(format.layout));
  // For a right-origin row, `out` starts at the last pixel and the negative step moves it left.
  const std::ptrdiff_t step = header.from_right ? -channels : channels;
  // With 3-byte BGR pixels this is 8184 / 3 = 2728 pixels per read.
  const std::size_t chunk_pixels = RAW_CHUNK_BYTES / format.stored_bytes;
  std::array<std::uint8_t, RAW_CHUNK_BYTES> chunk;
  for (std::uint32_t stored_row = 0; stored_row < height; ++stored_row) {
    // In a bottom-up file, stored row 0 lands in picture row height - 1.
    std::uint8_t* out = picture.row(header.from_top ? stored_row : height - 1 - stored_row) +
                        (header.from_right ? (std::ptrdiff_t{width} - 1) * channels : 0);
    // A chunk never spans two rows, so `out` is recomputed from the row start for each stored row.
    for (std::size_t done = 0; done < width; done += chunk_pixels) {
      const std::size_t count = std::min<std::size_t>(chunk_pixels, width - done);
      if (auto read = reader.read_exact(chunk.data(), count * format.stored_bytes); !read) return read;
      out = convert_run(format.stored, chunk.data(), count, out, step);
    }
  }
  return {};
}

// Run-length packets, colour-map indices, or both, one pixel at a time. A packet may carry on
// into the next row.
std::expected<void, ImageError> read_pixel_by_pixel(BufferedReader& reader, const TgaHeader& header,
                                                    const PixelFormat& format, const std::vector<std::uint8_t>& map,
                                                    Picture& picture) {
  const std::size_t channels = static_cast<std::size_t>(channel_count(format.layout));
  // decode_tga allows only 8- or 16-bit indices here, so an index is 1 or 2 bytes.
  const std::size_t index_bytes = header.bits / 8;
  const std::size_t stored_bytes = header.colour_mapped ? index_bytes : format.stored_bytes;
  // Reads the next stored pixel into `out`; false when the data has ended.
  const auto read_pixel = [&](std::uint8_t* out) {
    const std::uint8_t* in = reader.take(stored_bytes);
    if (in == nullptr) return false;
    if (!header.colour_mapped) {
      convert(format.stored, in, out);
      return true;
    }
    const unsigned value = index_bytes == 1 ? in[0] : load_u16_le(in);
    // A value below map_first wraps to a large unsigned index, but the explicit check catches it
    // anyway. With map_first 16 and length 240, the value 300 gives index 284, which falls back to
    // entry 0.
    unsigned index = value - header.map_first;
    if (value < header.map_first || index >= header.map_length) index = 0;
    // Map entries were already converted to the layout, so an index copies its samples directly.
    std::memcpy(out, map.data() + std::size_t{index} * channels, channels);
    return true;
  };

  // packet_left counts the pixels still owed by the current packet. It is kept outside the row
  // loop, which is what lets a packet continue into the next row.
  unsigned packet_left = 0;
  bool packet_repeats = false;
  std::uint8_t repeated[4] = {};
  const std::uint32_t width = header.width, height = header.height;
  for (std::uint32_t stored_row = 0; stored_row < height; ++stored_row) {
    std::uint8_t* row = picture.row(header.from_top ? stored_row : height - 1 - stored_row);
    for (std::uint32_t stored_column = 0; stored_column < width; ++stored_column) {
      const std::uint32_t x = header.from_right ? width - 1 - stored_column : stored_column;
      std::uint8_t* out = row + std::size_t{x} * channels;
      if (header.run_length) {
        if (packet_left == 0) {
          const int packet = reader.next();
          if (packet < 0) return std::unexpected(reader.end_error());
          // The low seven bits hold count minus one, giving 1 to 128 pixels. For example, 0x85
          // repeats one pixel 6 times, and 0x05 introduces 6 literal pixels.
          packet_left = (static_cast<unsigned>(packet) & 0x7F) + 1;
          packet_repeats = (packet & 0x80) != 0;
          // A repeat packet's single pixel is read once into `repeated`. Four bytes is enough,
          // since rgba8 is the widest layout here.
          if (packet_repeats && !read_pixel(repeated)) return std::unexpected(reader.end_error());
        }
        --packet_left;
        if (packet_repeats) {
          std::memcpy(out, repeated, channels);
          continue;
        }
      }
      // Literal pixels, whether from a raw packet or an uncompressed colour-mapped image, are read
      // here one at a time.
      if (!read_pixel(out)) return std::unexpected(reader.end_error());
    }
  }
  return {};
}

}  // namespace

std::expected<Picture, ImageError> decode_tga(ByteSource& source, DecodeBudget& budget) {
  BufferedReader reader(source);
  auto parsed = read_header(reader);
  if (!parsed) return std::unexpected(parsed.error());
  const TgaHeader& header = *parsed;

  // The pixel format of the stored pixels; in a colour-mapped image, that of the map's entries.
  const auto format = format_for(header.colour_mapped ? header.map_entry_bits : header.bits, header.gray);
  if (!format) return fail("unsupported TGA pixel depth");
  // The pixel format is checked before the index size, so a bad map entry depth is reported ahead
  // of a bad index width.
  if (header.colour_mapped && header.bits != 8 && header.bits != 16) return fail("unsupported TGA index size");
  const std::size_t channels = static_cast<std::size_t>(channel_count(format->layout));
  // The raster is reserved before any ID, map or pixel bytes are read, so an oversized header
  // fails without consuming more input.
  if (auto reserved = budget.reserve_raster(header.width, header.height, format->layout); !reserved) {
    return std::unexpected(reserved.error());
  }

  // The ID field's length comes from header byte 0, so it is 0 to 255 bytes.
  if (auto skipped = reader.skip(header.id_bytes); !skipped) return std::unexpected(skipped.error());
  std::vector<std::uint8_t> map;
  if (header.colour_mapped) {
    // The map is reserved at its decoded size: for example, 256 entries of 24-bit colour become
    // 256 * 3 = 768 bytes of rgb8.
    if (auto reserved = budget.reserve(std::uint64_t{header.map_length} * channels); !reserved) {
      return std::unexpected(reserved.error());
    }
    map.resize(std::size_t{header.map_length} * channels);
    for (std::size_t i = 0; i < header.map_length; ++i) {
      // Entries are read at the entry depth's stored size, not at the index size.
      const std::uint8_t* entry = reader.take(format->stored_bytes);
      if (entry == nullptr) return std::unexpected(reader.end_error());
      convert(format->stored, entry, map.data() + i * channels);
    }
  } else if (header.has_map) {
    // A map in a true-colour or gray image is only a hint; its pixels do not use it.
    const std::uint64_t entry_bytes = (header.map_entry_bits + 7u) / 8u;
    if (auto skipped = reader.skip(entry_bytes * header.map_length); !skipped) return std::unexpected(skipped.error());
  }

  // The picture is allocated only after every reservation has succeeded.
  Picture picture = Picture::allocate(header.width, header.height, format->layout);
  // Only an uncompressed, unmapped image can be converted in whole chunks. Any run-length or
  // indexed data needs per-pixel decoding.
  auto filled = !header.run_length && !header.colour_mapped ? read_raw_rows(reader, header, *format, picture)
                                                            : read_pixel_by_pixel(reader, header, *format, map, picture);
  if (!filled) return std::unexpected(filled.error());
  return picture;
}

}  // namespace vantel::image::codecs
