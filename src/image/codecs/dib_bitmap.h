// The device-independent bitmap (DIB) that BMP files and the bitmap entries of ICO files share:
// its info header in every version, its palette, and its uncompressed pixel rows.
//
// The BMP decoder and the ICO bitmap entry read their own framing (file header, icon mask) and
// hand the DIB parts to these functions. Everything here works on bytes already in memory and
// allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "image/image_error.h"

namespace vantel::image::codecs {

// Size of the OS/2 core header, the smallest one; the largest, V5, has 124 bytes.
constexpr std::uint32_t DIB_CORE_HEADER_BYTES = 12;
constexpr std::uint32_t DIB_MAX_HEADER_BYTES = 124;

enum class DibCompression : std::uint8_t { none, rle8, rle4, bit_fields };

// Where each channel sits in a 16- or 32-bit pixel. A zero alpha mask means no alpha.
struct DibMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::uint32_t alpha = 0;
};

// What an info header says about the pixels.
struct DibHeader {
  std::uint32_t header_bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;  // a negative height: the first row stored is the top one
  std::uint16_t bits = 0;
  DibCompression compression = DibCompression::none;
  std::uint32_t colours_used = 0;         // 0: as many as the depth allows
  std::uint32_t palette_entry_bytes = 4;  // 3 after the OS/2 core header
  // Bit fields after a 40-byte header are stored right behind it (12 bytes, 16 with alpha); they
  // still have to be read with read_dib_masks_after_header.
  std::uint32_t mask_bytes_after_header = 0;
  DibMasks masks;  // for 16 and 32 bits
  // A 32-bit pixel without bit fields keeps alpha in its fourth byte, except in files written
  // before that was usual, where every fourth byte is 0 and the picture is meant opaque.
  bool alpha_unless_all_zero = false;
};

// The header size stored in the first four bytes of an info header.
std::uint32_t dib_header_size(const std::uint8_t* first_four_bytes);

// Reads an info header of 12 (OS/2 core), 40, 52 (V2), 56 (V3), 108 (V4) or 124 (V5) bytes;
// `header` holds exactly those bytes. Fails on any other size, a width or height of 0, a depth
// other than 1, 2, 4, 8, 16, 24 or 32, a compression we do not read (JPEG, PNG, OS/2 Huffman and
// RLE24) or one that does not suit the depth.
std::expected<DibHeader, ImageError> parse_dib_header(std::span<const std::uint8_t> header);

// Takes the bit fields stored after a 40-byte header: `bytes` holds mask_bytes_after_header bytes.
void read_dib_masks_after_header(DibHeader& header, const std::uint8_t* bytes);

// Bytes of one stored row: rows are padded to whole 32-bit words.
constexpr std::uint64_t dib_row_stride(std::uint64_t width, std::uint32_t bits_per_pixel) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

// The palette of an indexed bitmap as RGB triples; entries the file does not define are black.
struct DibPalette {
  std::array<std::array<std::uint8_t, 3>, 256> colours{};
};

// How many palette entries the header announces: its colour count, or for 1 to 8 bits 2^bits when
// that is 0. May exceed 256 in a malformed file; callers bound it.
std::uint32_t dib_palette_entries(const DibHeader& header);

// Reads `entries` (at most 256) palette entries of header.palette_entry_bytes each from `bytes`.
DibPalette read_dib_palette(const DibHeader& header, const std::uint8_t* bytes, std::uint32_t entries);

// Turns uncompressed DIB pixels (indexed, 16, 24 or 32 bits, with or without bit fields) into
// 8-bit RGB or RGBA. Bit-field channels narrower than 8 bits are widened by repeating their bits,
// wider ones keep their top 8 bits.
class DibPixelDecoder {
 public:
  // `palette` (used for 1 to 8 bits) must outlive the decoder.
  DibPixelDecoder(const DibHeader& header, const DibPalette& palette);

  // Whether the decoded pixels have an alpha channel of their own.
  bool has_alpha() const { return has_alpha_; }

  // Decodes `count` pixels from `in`, which starts at a byte boundary (for depths under 8 bits a
  // multiple of 8 pixels into the row), into `out`: `out_channels` (3 or 4) bytes per pixel, alpha
  // 255 where the pixels have none. Returns the OR of every alpha value written.
  std::uint8_t decode(const std::uint8_t* in, std::size_t count, std::uint8_t* out, int out_channels) const;

 private:
  struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int drop = 0;  // low bits dropped from a channel wider than 8 bits
    std::array<std::uint8_t, 256> widened{};
  };
  static Channel make_channel(std::uint32_t mask);
  static std::uint8_t extract(const Channel& channel, std::uint32_t pixel) {
    return channel.widened[((pixel & channel.mask) >> channel.shift) >> channel.drop];
  }

  std::uint16_t bits_;
  bool plain_bgr_;   // 24 bits, or 32 bits laid out B, G, R, A
  bool has_alpha_;
  const DibPalette& palette_;
  Channel red_, green_, blue_, alpha_;
};

}  // namespace vantel::image::codecs
