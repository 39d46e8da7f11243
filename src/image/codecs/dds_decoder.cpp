/*
 * Decodes the top-level surface of a DDS file into an rgba8 or rgb8 picture. decode_dds checks the
 * 128-byte header and picks a path: DXT1/3/5 block data goes to decode_blocks; a DX10 extension
 * goes to decode_dx10, which maps DXGI formats onto the same two paths; 24- or 32-bit RGB goes to
 * decode_uncompressed. Each path reserves the raster from the budget before allocating it, then
 * streams the data through a fixed 4096-byte stack chunk into the picture. Bytes after the first
 * surface are never read.
 */
#include "image/codecs/dds_decoder.h"

#include <squish.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {

constexpr std::size_t HEADER_BYTES = 128;  // "DDS " and the 124-byte header
constexpr std::uint32_t HEADER_SIZE_FIELD = 124;
constexpr std::uint32_t PIXEL_FORMAT_SIZE_FIELD = 32;

// Pixel format flags.
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_RGB = 0x40;

// DXGI formats read from the DX10 header extension; the sRGB twins hold the same bytes.
constexpr std::uint32_t DXGI_R8G8B8A8_UNORM = 28, DXGI_R8G8B8A8_UNORM_SRGB = 29;
constexpr std::uint32_t DXGI_BC1_UNORM = 71, DXGI_BC1_UNORM_SRGB = 72;
constexpr std::uint32_t DXGI_BC2_UNORM = 74, DXGI_BC2_UNORM_SRGB = 75;
constexpr std::uint32_t DXGI_BC3_UNORM = 77, DXGI_BC3_UNORM_SRGB = 78;
constexpr std::uint32_t DXGI_B8G8R8A8_UNORM = 87, DXGI_B8G8R8A8_UNORM_SRGB = 91;
// The extension follows the 128-byte header; only its first 4 bytes, the DXGI format, are looked
// at.
constexpr std::size_t DX10_HEADER_BYTES = 20;

// Packs the characters little-endian, the first in the low byte, so the result equals load_u32_le
// of the same four bytes read from the FourCC field.
constexpr std::uint32_t four_cc(const char (&code)[5]) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// Block and pixel data are read through this much stack, never through a buffer sized by the file.
constexpr std::size_t CHUNK_BYTES = 4096;

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

// Decodes the 4 x 4 blocks row of blocks by row of blocks; blocks reaching past the right or bottom
// edge are clipped.
std::expected<void, ImageError> read_blocks(ByteSource& source, int squish_flags, std::size_t block_bytes,
                                            Picture& picture) {
  // Rounded up in 64 bits so a width near the 32-bit maximum cannot wrap; width 10 gives 3 blocks
  // across.
  const std::uint64_t blocks_across = (std::uint64_t{picture.width} + 3) / 4;
  const std::uint64_t blocks_down = (std::uint64_t{picture.height} + 3) / 4;
  // 512 blocks of 8 bytes (DXT1) or 256 of 16 bytes (DXT3/DXT5) per read.
  const std::uint64_t blocks_per_chunk = CHUNK_BYTES / block_bytes;
  std::array<std::uint8_t, CHUNK_BYTES> chunk;
  // squish writes a block as 16 RGBA pixels, 4 rows of 16 bytes, which the row copy below indexes.
  std::uint8_t block_pixels[16 * 4];

  for (std::uint64_t block_y = 0; block_y < blocks_down; ++block_y) {
    const std::uint32_t top = static_cast<std::uint32_t>(block_y * 4);
    // The last block row may be short: height 10 leaves 2 rows in the third block row.
    const std::uint32_t rows = std::min<std::uint32_t>(4, picture.height - top);
    for (std::uint64_t block_x = 0; block_x < blocks_across;) {
      // One read takes as many whole blocks of this block row as fit, so a chunk never spans two
      // block rows.
      const std::uint64_t count = std::min(blocks_per_chunk, blocks_across - block_x);
      if (auto read = source.read_exact(chunk.data(), count * block_bytes); !read) return read;
      for (std::uint64_t i = 0; i < count; ++i, ++block_x) {
        squish::Decompress(block_pixels, chunk.data() + i * block_bytes, squish_flags);
        const std::uint32_t left = static_cast<std::uint32_t>(block_x * 4);
        // With width 10 the third block starts at column 8, and only its 2 leftmost columns are
        // copied.
        const std::uint32_t columns = std::min<std::uint32_t>(4, picture.width - left);
        for (std::uint32_t row = 0; row < rows; ++row) {
          std::memcpy(picture.row(top + row) + std::size_t{left} * 4, block_pixels + row * 16, columns * 4);
        }
      }
    }
  }
  return {};
}

// The bit position of one channel of an uncompressed pixel. Only masks that cover one whole byte
// inside the pixel are taken; anything else fails.
std::expected<int, ImageError> byte_channel_shift(std::uint32_t mask, std::uint32_t bits_per_pixel) {
  const int shift = std::countr_zero(mask);
  // mask == 0 is tested first, so the shift of 32 that countr_zero gives for it is never used.
  // Example: mask 0x00FF0000 gives shift 16, 0xFF after shifting, and 16 + 8 fits in 24 bits.
  if (mask == 0 || shift % 8 != 0 || mask >> shift != 0xFF || std::uint32_t(shift) + 8 > bits_per_pixel) {
    return fail("unsupported DDS channel mask");
  }
  return shift;
}

// Uncompressed rows have no padding, so the pixels are read as one stream in whole-pixel chunks.
std::expected<void, ImageError> read_uncompressed(ByteSource& source, std::uint32_t bits_per_pixel,
                                                  const int (&shifts)[4], bool alpha, Picture& picture) {
  // Only 24 and 32 bits reach here, so in_bytes is 3 or 4 and a chunk holds 1365 or 1024 whole
  // pixels.
  const std::size_t in_bytes = bits_per_pixel / 8;
  const std::size_t out_channels = alpha ? 4 : 3;
  const std::size_t pixels_per_chunk = CHUNK_BYTES / in_bytes;
  std::array<std::uint8_t, CHUNK_BYTES> chunk;
  // Pixels are written one after another from the start of the raster, which relies on its rows
  // lying end to end.
  std::uint8_t* out = picture.pixels.data();
  std::uint64_t left = std::uint64_t{picture.width} * picture.height;
  while (left > 0) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(pixels_per_chunk, left));
    if (auto read = source.read_exact(chunk.data(), count * in_bytes); !read) return read;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* in = chunk.data() + i * in_bytes;
      // A 3-byte pixel is assembled little-endian from its three bytes, so a mask of 0xFF0000
      // selects its third byte.
      const std::uint32_t pixel =
          in_bytes == 4 ? load_u32_le(in) : std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16;
      // Each output channel is the byte at that channel's shift; without alpha only R, G and B are
      // written, 3 bytes per pixel.
      for (std::size_t c = 0; c < out_channels; ++c) out[c] = static_cast<std::uint8_t>(pixel >> shifts[c]);
      out += out_channels;
    }
    left -= count;
  }
  return {};
}

std::expected<Picture, ImageError> decode_blocks(ByteSource& source, std::uint32_t width, std::uint32_t height,
                                                 int squish_flags, std::size_t block_bytes, DecodeBudget& budget) {
  // Blocks always decode to four channels, so the raster is rgba8 whatever alpha the format
  // carries.
  if (auto reserved = budget.reserve_raster(width, height, PixelLayout::rgba8); !reserved) {
    return std::unexpected(reserved.error());
  }
  Picture picture = Picture::allocate(width, height, PixelLayout::rgba8);
  if (auto filled = read_blocks(source, squish_flags, block_bytes, picture); !filled) {
    return std::unexpected(filled.error());
  }
  return picture;
}

std::expected<Picture, ImageError> decode_uncompressed(ByteSource& source, std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t bits_per_pixel, const int (&shifts)[4], bool alpha,
                                                       DecodeBudget& budget) {
  const PixelLayout layout = alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  if (auto reserved = budget.reserve_raster(width, height, layout); !reserved) return std::unexpected(reserved.error());
  Picture picture = Picture::allocate(width, height, layout);
  if (auto filled = read_uncompressed(source, bits_per_pixel, shifts, alpha, picture); !filled) {
    return std::unexpected(filled.error());
  }
  return picture;
}

// The DX10 extension names its pixels by DXGI format instead of the legacy pixel format block.
std::expected<Picture, ImageError> decode_dx10(ByteSource& source, std::uint32_t width, std::uint32_t height,
                                               DecodeBudget& budget) {
  std::uint8_t extension[DX10_HEADER_BYTES];
  if (auto read = source.read_exact(extension, sizeof extension); !read) return std::unexpected(read.error());
  switch (load_u32_le(extension)) {
    case DXGI_BC1_UNORM:
    case DXGI_BC1_UNORM_SRGB: return decode_blocks(source, width, height, squish::kDxt1, 8, budget);
    case DXGI_BC2_UNORM:
    case DXGI_BC2_UNORM_SRGB: return decode_blocks(source, width, height, squish::kDxt3, 16, budget);
    case DXGI_BC3_UNORM:
    case DXGI_BC3_UNORM_SRGB: return decode_blocks(source, width, height, squish::kDxt5, 16, budget);
    case DXGI_R8G8B8A8_UNORM:
    case DXGI_R8G8B8A8_UNORM_SRGB: {
      const int shifts[4] = {0, 8, 16, 24};
      return decode_uncompressed(source, width, height, 32, shifts, true, budget);
    }
    case DXGI_B8G8R8A8_UNORM:
    case DXGI_B8G8R8A8_UNORM_SRGB: {
      const int shifts[4] = {16, 8, 0, 24};
      return decode_uncompressed(source, width, height, 32, shifts, true, budget);
    }
    default: return fail("unsupported DDS DXGI format");
  }
}

}  // namespace

std::expected<Picture, ImageError> decode_dds(ByteSource& source, DecodeBudget& budget) {
  std::uint8_t header[HEADER_BYTES];
  // The offsets below count from the start of the file, so they include the 4-byte magic: height
  // at 12, width at 16, format flags at 80.
  if (auto read = source.read_exact(header, sizeof header); !read) return std::unexpected(read.error());
  if (std::memcmp(header, "DDS ", 4) != 0) return fail("not a DDS file");
  // Both size fields must hold their fixed values before any other header field is used.
  if (load_u32_le(header + 4) != HEADER_SIZE_FIELD || load_u32_le(header + 76) != PIXEL_FORMAT_SIZE_FIELD) {
    return fail("malformed DDS header");
  }
  const std::uint32_t height = load_u32_le(header + 12);
  const std::uint32_t width = load_u32_le(header + 16);
  const std::uint32_t format_flags = load_u32_le(header + 80);
  const std::uint32_t format_code = load_u32_le(header + 84);
  const std::uint32_t bits_per_pixel = load_u32_le(header + 88);
  if (width == 0 || height == 0) return fail("DDS image has no pixels");

  if (format_flags & DDPF_FOURCC) {
    int squish_flags;
    std::size_t block_bytes;
    if (format_code == four_cc("DXT1")) {
      squish_flags = squish::kDxt1;
      block_bytes = 8;
    } else if (format_code == four_cc("DXT3")) {
      squish_flags = squish::kDxt3;
      block_bytes = 16;
    } else if (format_code == four_cc("DXT5")) {
      squish_flags = squish::kDxt5;
      block_bytes = 16;
    } else if (format_code == four_cc("DX10")) {
      return decode_dx10(source, width, height, budget);
    } else {
      return fail("unsupported DDS compression");
    }
    return decode_blocks(source, width, height, squish_flags, block_bytes, budget);
  }

  // Without a FourCC, a format lacking the RGB flag, or with a depth other than 24 or 32 bits,
  // fails here.
  if (!(format_flags & DDPF_RGB) || (bits_per_pixel != 24 && bits_per_pixel != 32)) {
    return fail("unsupported DDS pixel format");
  }
  // Alpha is kept only for 32-bit pixels whose format sets the alpha flag and has a non-zero alpha
  // mask at offset 104; otherwise the picture is rgb8 and that mask is never checked.
  const bool alpha = bits_per_pixel == 32 && (format_flags & DDPF_ALPHAPIXELS) && load_u32_le(header + 104) != 0;
  int shifts[4] = {0, 0, 0, 0};  // R, G, B, A
  for (int c = 0; c < (alpha ? 4 : 3); ++c) {
    // The R, G, B and A masks sit at offsets 92, 96, 100 and 104, in that order.
    auto shift = byte_channel_shift(load_u32_le(header + 92 + 4 * c), bits_per_pixel);
    if (!shift) return std::unexpected(shift.error());
    shifts[c] = *shift;
  }
  return decode_uncompressed(source, width, height, bits_per_pixel, shifts, alpha, budget);
}

}  // namespace vantel::image::codecs
