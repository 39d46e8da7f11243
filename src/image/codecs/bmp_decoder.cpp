#include "image/codecs/bmp_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "image/codecs/buffered_reader.h"
#include "image/codecs/dib_bitmap.h"
#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {

constexpr std::uint32_t FILE_HEADER_BYTES = 14;
constexpr std::uint32_t MAX_MASK_BYTES = 16;
// Uncompressed rows pass through this many bytes at a time: a whole number of pixels at every
// depth, and for depths under 8 bits a multiple of 8 pixels.
constexpr std::size_t ROW_CHUNK_BYTES = 8184;
static_assert(ROW_CHUNK_BYTES % 24 == 0);

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

// Where each stored row lands in the picture.
std::uint32_t picture_row(const DibHeader& header, std::uint64_t stored_row) {
  return header.top_down ? static_cast<std::uint32_t>(stored_row)
                         : header.height - 1 - static_cast<std::uint32_t>(stored_row);
}

std::expected<void, ImageError> read_uncompressed(BufferedReader& reader, const DibHeader& header,
                                                  const DibPalette& palette, Picture& picture) {
  const DibPixelDecoder decoder(header, palette);
  const int channels = channel_count(picture.layout);
  const std::uint64_t stride = dib_row_stride(header.width, header.bits);
  const std::uint64_t used_bytes = (std::uint64_t{header.width} * header.bits + 7) / 8;
  const std::size_t chunk_pixels = ROW_CHUNK_BYTES * 8 / header.bits;
  std::array<std::uint8_t, ROW_CHUNK_BYTES> chunk;
  std::uint8_t alpha_seen = 0;
  for (std::uint32_t stored_row = 0; stored_row < header.height; ++stored_row) {
    std::uint8_t* out = picture.row(picture_row(header, stored_row));
    for (std::size_t x = 0; x < header.width; x += chunk_pixels) {
      const std::size_t count = std::min<std::size_t>(chunk_pixels, header.width - x);
      if (auto read = reader.read_exact(chunk.data(), (count * header.bits + 7) / 8); !read) return read;
      alpha_seen |= decoder.decode(chunk.data(), count, out + x * static_cast<std::size_t>(channels), channels);
    }
    if (auto skipped = reader.skip(stride - used_bytes); !skipped) return skipped;
  }
  if (header.alpha_unless_all_zero && alpha_seen == 0 && channels == 4) {
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      std::uint8_t* row = picture.row(y);
      for (std::size_t x = 0; x < picture.width; ++x) row[4 * x + 3] = 255;
    }
  }
  return {};
}

// Run-length encoded indices: pairs of (count, index) or, after a 0, an escape: end of line, end
// of bitmap, a jump forward, or a run of literal indices padded to a 16-bit boundary. Every pixel
// starts as palette entry 0, which is what the jumps and an early end leave behind; pixels past
// the right edge are dropped, and the picture is complete once the rows run out.
//
// Runs past the right edge and jumps by nothing bring the end no nearer, so the codes are counted:
// every other code places a pixel or ends a row. Twice as many codes as the picture has pixels and
// rows, and a few hundred more for a tiny picture, leave room for a sloppy encoder, while a stream
// of codes that never ends (a pipe fed without end) cannot keep the decoder reading for ever.
std::expected<void, ImageError> read_run_length(BufferedReader& reader, const DibHeader& header,
                                                const DibPalette& palette, Picture& picture) {
  const bool four_bits = header.compression == DibCompression::rle4;
  const auto& background = palette.colours[0];
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::uint8_t* row = picture.row(y);
    for (std::size_t x = 0; x < picture.width; ++x) std::memcpy(row + 3 * x, background.data(), 3);
  }

  std::uint64_t x = 0;
  std::uint64_t stored_row = 0;
  std::uint8_t* row = picture.row(picture_row(header, 0));
  const auto put = [&](unsigned index) {
    if (x < header.width) std::memcpy(row + 3 * x, palette.colours[index].data(), 3);
    ++x;
  };
  const auto next_row = [&](std::uint64_t rows_down) {
    stored_row += rows_down;
    if (stored_row < header.height) row = picture.row(picture_row(header, stored_row));
  };
  std::array<std::uint8_t, 256> literal;
  std::uint64_t codes_left = 2 * (std::uint64_t{header.width} * header.height + header.height) + 256;
  while (stored_row < header.height) {
    if (codes_left-- == 0) return fail("BMP run-length data too long for its picture");
    const std::uint8_t* pair = reader.take(2);
    if (pair == nullptr) return std::unexpected(reader.end_error());
    const unsigned count = pair[0];
    const unsigned value = pair[1];
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) put(four_bits ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        next_row(1);
        break;
      case 1:  // end of bitmap
        return {};
      case 2: {  // jump right and down
        const std::uint8_t* jump = reader.take(2);
        if (jump == nullptr) return std::unexpected(reader.end_error());
        x += jump[0];
        next_row(jump[1]);
        break;
      }
      default: {  // `value` literal indices
        const std::size_t bytes = four_bits ? (value + 1) / 2 : value;
        if (auto read = reader.read_exact(literal.data(), bytes + bytes % 2); !read) return read;
        for (unsigned i = 0; i < value; ++i) {
          put(four_bits ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 15) : literal[i]);
        }
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::expected<Picture, ImageError> decode_bmp(ByteSource& source, DecodeBudget& budget) {
  BufferedReader reader(source);
  std::array<std::uint8_t, FILE_HEADER_BYTES + DIB_MAX_HEADER_BYTES + MAX_MASK_BYTES> head;
  if (auto read = reader.read_exact(head.data(), FILE_HEADER_BYTES + 4); !read) return std::unexpected(read.error());
  if (head[0] != 'B' || head[1] != 'M') return fail("not a BMP file");
  const std::uint32_t pixel_offset = load_u32_le(head.data() + 10);
  std::uint8_t* const info = head.data() + FILE_HEADER_BYTES;
  const std::uint32_t header_bytes = dib_header_size(info);
  if (header_bytes < DIB_CORE_HEADER_BYTES || header_bytes > DIB_MAX_HEADER_BYTES) {
    return fail("unsupported bitmap header version");
  }
  if (auto read = reader.read_exact(info + 4, header_bytes - 4); !read) return std::unexpected(read.error());
  auto parsed = parse_dib_header(std::span<const std::uint8_t>(info, header_bytes));
  if (!parsed) return std::unexpected(parsed.error());
  DibHeader& header = *parsed;
  if (header.mask_bytes_after_header > 0) {
    if (auto read = reader.read_exact(info + header_bytes, header.mask_bytes_after_header); !read) {
      return std::unexpected(read.error());
    }
    read_dib_masks_after_header(header, info + header_bytes);
  }
  std::uint64_t position = FILE_HEADER_BYTES + header_bytes + header.mask_bytes_after_header;
  if (pixel_offset < position) return fail("BMP pixels start inside the header");

  const bool alpha = header.bits != 24 && header.bits > 8 && header.masks.alpha != 0;
  const PixelLayout layout = alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  if (auto reserved = budget.reserve_raster(header.width, header.height, layout); !reserved) {
    return std::unexpected(reserved.error());
  }

  // The palette fills the room between the header and the pixels, up to as many entries as the
  // header announces and the depth can index.
  DibPalette palette;
  if (header.bits <= 8) {
    const std::uint64_t room = (pixel_offset - position) / header.palette_entry_bytes;
    const auto entries = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({dib_palette_entries(header), std::uint64_t{1} << header.bits, room}));
    if (entries == 0) return fail("BMP palette missing");
    std::array<std::uint8_t, 256 * 4> stored;
    const std::size_t stored_bytes = std::size_t{entries} * header.palette_entry_bytes;
    if (auto read = reader.read_exact(stored.data(), stored_bytes); !read) return std::unexpected(read.error());
    palette = read_dib_palette(header, stored.data(), entries);
    position += stored_bytes;
  }
  if (auto skipped = reader.skip(pixel_offset - position); !skipped) return std::unexpected(skipped.error());

  Picture picture = Picture::allocate(header.width, header.height, layout);
  const bool run_length = header.compression == DibCompression::rle8 || header.compression == DibCompression::rle4;
  auto filled = run_length ? read_run_length(reader, header, palette, picture)
                           : read_uncompressed(reader, header, palette, picture);
  if (!filled) return std::unexpected(filled.error());
  return picture;
}

}  // namespace vantel::image::codecs
