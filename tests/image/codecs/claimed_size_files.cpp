/*
 * Builds the byte images declared in the header by appending to a growing Bytes buffer. Integer,
 * text and zero writers feed format-level helpers that frame PNG chunks with their CRC, JPEG
 * marker segments and EXR attributes. The claiming builders write a header for the requested size
 * followed by a token amount of data. The complete-picture builders lean on each format's
 * compression: a hand-built zlib stream of repeated fixed-Huffman blocks for PNG, two-bit JPEG
 * blocks, LZW runs for GIF, PackBits rows for TIFF and zero DXT1 blocks, with GIF and DDS reusing
 * their claiming headers. hostile_files pairs named claiming files with the extension that selects
 * a decoder.
 */
#include "image/codecs/claimed_size_files.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace vantel::image::codecs::testing {

namespace {

// Byte by byte: GCC 12 warns falsely about range inserts into a vector that starts empty.
void put(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) out.push_back(byte);
}
void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
// Only the low 16 or 32 bits of v are kept by the uint8_t casts; little-endian writes the lowest
// byte first, big-endian the highest.
void put_u16le(Bytes& out, std::uint32_t v) { put(out, {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put_u32le(Bytes& out, std::uint32_t v) {
  put(out, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
void put_u16be(Bytes& out, std::uint32_t v) { put(out, {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void put_u32be(Bytes& out, std::uint32_t v) {
  put(out, {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}
void put_zeros(Bytes& out, std::size_t count) { out.insert(out.end(), count, 0); }

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, the checksum PNG chunks carry.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts only the data, and the CRC covers type and data but not the length, so start
// is taken after the length; an empty IEND comes to 4 + 4 + 0 + 4 = 12 bytes.
void put_png_chunk(Bytes& out, const char* kind, const Bytes& data) {
  put_u32be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  put_text(out, kind);
  out.insert(out.end(), data.begin(), data.end());
  put_u32be(out, crc32(out.data() + start, out.size() - start));
}

// The big-endian length counts its own two bytes but not the marker: a 65-byte quantisation body
// gives 67.
void put_jpeg_segment(Bytes& out, std::uint8_t marker, const Bytes& body) {
  put(out, {0xFF, marker});
  put_u16be(out, static_cast<std::uint32_t>(body.size() + 2));
  out.insert(out.end(), body.begin(), body.end());
}

// Attribute layout: NUL-terminated name, NUL-terminated type name, 32-bit little-endian value
// size, then the value.
void put_exr_attribute(Bytes& out, const std::string& name, const std::string& type, const Bytes& value) {
  put_text(out, name);
  out.push_back(0);
  put_text(out, type);
  out.push_back(0);
  put_u32le(out, static_cast<std::uint32_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
}

// Deflate's bit order: fields from their lowest bit, Huffman codes from their highest.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  // A partly filled last byte is kept with its unused high bits zero, then the bit state is reset.
  Bytes finish() {
    if (used_ != 0) bytes_.push_back(current_);
    used_ = 0;
    current_ = 0;
    return std::move(bytes_);
  }

 private:
  // Bits fill each byte from its least significant end; the eighth bit flushes the byte.
  void bit(std::uint32_t b) {
    current_ |= static_cast<std::uint8_t>(b << used_);
    if (++used_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  Bytes bytes_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// Fixed-Huffman deflate blocks. A zero literal is code 0x30 in 8 bits, a match of 258 is code
// 0xC5 in 8 bits with distance code 0 (distance 1) in 5 bits, and the end of a block is 7 zero
// bits. Six matches make a block of exactly 88 bits, so whole blocks can be repeated as bytes.
constexpr int MATCHES_PER_BLOCK = 6;
constexpr std::uint64_t BLOCK_OUTPUT = MATCHES_PER_BLOCK * 258;

// The header is BFINAL in one bit, then BTYPE 01 (fixed Huffman) as a field. A block takes 3 + 8 ×
// literals + 13 × matches + 7 bits: 96 for the first block with one literal and six matches, 88
// for a plain one, both whole bytes, so everything before the last block stays byte-aligned.
Bytes deflate_block(bool final_block, std::uint64_t leading_literals, int matches) {
  BitWriter out;
  out.bits(final_block ? 1 : 0, 1);
  out.bits(1, 2);
  for (std::uint64_t i = 0; i < leading_literals; ++i) out.code(0x30, 8);
  for (int i = 0; i < matches; ++i) {
    out.code(0xC5, 8);
    out.code(0, 5);
  }
  out.code(0, 7);
  return out.finish();
}

// A zlib stream of `size` zero bytes (at least BLOCK_OUTPUT + 1).
Bytes zlib_zeros(std::uint64_t size) {
  Bytes out = {0x78, 0x01};
  // One leading literal zero gives the distance-1 matches a byte to copy; this block yields 1 +
  // 1548 bytes.
  const Bytes first = deflate_block(false, 1, MATCHES_PER_BLOCK);
  out.insert(out.end(), first.begin(), first.end());
  // For size 4000: rest = 4000 − 1 − 1548 = 2451, giving one repeated block of 1548 and a last
  // block of 903 literals, 1549 + 1548 + 903 = 4000. The minimum of BLOCK_OUTPUT + 1 keeps this
  // subtraction from going below zero.
  const std::uint64_t rest = size - 1 - BLOCK_OUTPUT;
  const Bytes repeated = deflate_block(false, 0, MATCHES_PER_BLOCK);
  for (std::uint64_t i = 0; i < rest / BLOCK_OUTPUT; ++i) out.insert(out.end(), repeated.begin(), repeated.end());
  // Only this block sets BFINAL; its literals leave it unaligned, and finish pads it to a byte.
  const Bytes last = deflate_block(true, rest % BLOCK_OUTPUT, 0);
  out.insert(out.end(), last.begin(), last.end());
  // Adler-32 of zeros: the sum stays 1 and the sum of sums is the count.
  put_u32be(out, static_cast<std::uint32_t>((size % 65521) << 16 | 1));
  return out;
}

}  // namespace

Bytes png_all_zero(std::uint32_t width, std::uint32_t height, int colour_type) {
  // Colour type 6 counts four samples, 2 three, any other value one; the bit depth written below
  // is always 8.
  const int channels = colour_type == 6 ? 4 : colour_type == 2 ? 3 : 1;
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_u32be(header, width);
  put_u32be(header, height);
  put(header, {8, std::uint8_t(colour_type), 0, 0, 0});
  put_png_chunk(out, "IHDR", header);
  // Each row is one filter-type byte plus width × channels zero samples: 100 × 50 RGB gives 50 ×
  // (1 + 300) = 15050 bytes. The product is formed in 64 bits.
  put_png_chunk(out, "IDAT", zlib_zeros(std::uint64_t{height} * (1 + std::uint64_t{width} * channels)));
  // Unlike png_claiming, IEND closes the file, so it is complete.
  put_png_chunk(out, "IEND", {});
  return out;
}

Bytes jpeg_all_mid_gray(std::uint16_t width, std::uint16_t height) {
  Bytes out = {0xFF, 0xD8};
  // Table 0, 8-bit precision, all 64 quantisers equal to 1.
  Bytes quantisation = {0x00};
  quantisation.insert(quantisation.end(), 64, 1);
  put_jpeg_segment(out, 0xDB, quantisation);
  Bytes frame = {8};
  put_u16be(frame, height);
  put_u16be(frame, width);
  put(frame, {1, 1, 0x11, 0});
  put_jpeg_segment(out, 0xC0, frame);
  // One code each, "0": DC difference category 0, and AC end of block. A block is two zero bits.
  for (std::uint8_t table_class : {0x00, 0x10}) {
    // Class byte, then the count of codes of each length 1 to 16 (one of length 1, none longer),
    // then the single symbol 0.
    Bytes table = {table_class, 1};
    table.insert(table.end(), 15, 0);
    table.push_back(0);
    put_jpeg_segment(out, 0xC4, table);
  }
  // One component on DC and AC table 0, spectral range 0 to 63, no successive approximation.
  put_jpeg_segment(out, 0xDA, {1, 1, 0x00, 0, 63, 0});
  // Sides round up to whole 8×8 blocks: 20 × 10 gives 3 × 2 = 6 blocks, 12 bits, so 2 bytes of
  // zeros.
  const std::uint64_t blocks = (std::uint64_t{width} + 7) / 8 * ((std::uint64_t{height} + 7) / 8);
  put_zeros(out, static_cast<std::size_t>((blocks * 2 + 7) / 8));
  put(out, {0xFF, 0xD9});
  return out;
}

Bytes gif_all_black(std::uint16_t width, std::uint16_t height) {
  // With the LZW minimum code size of 2 kept from gif_claiming, 4 clears, 5 ends and 6 is the
  // first dictionary entry; codes start 3 bits wide.
  constexpr std::uint32_t CLEAR = 4, END = 5, FIRST_FREE = 6;
  // The dictionary is restarted well before it fills, so its last entries never matter.
  constexpr std::uint32_t CODES_PER_TABLE = 3000;
  Bytes packed;
  std::uint32_t accumulator = 0;
  int pending = 0, bits = 3;
  std::uint32_t running_code = FIRST_FREE;
  // Code widths follow the decoder's count of codes read: one bit more once it passes 2^bits.
  const auto emit = [&](std::uint32_t code) {
    // pending is below 8 between calls and a code is at most 12 bits, so the accumulator holds at
    // most 19 bits.
    accumulator |= code << pending;
    pending += bits;
    while (pending >= 8) {
      packed.push_back(static_cast<std::uint8_t>(accumulator));
      accumulator >>= 8;
      pending -= 8;
    }
    if (code == CLEAR) {
      running_code = FIRST_FREE;
      bits = 3;
    } else if (++running_code > (1u << bits) && bits < 12) {
      ++bits;
    }
  };
  std::uint64_t left = std::uint64_t{width} * height;
  while (left > 0) {
    // One table covers 1 + 2 + … + 3000 = 4501500 pixels before the next clear.
    emit(CLEAR);
    // A run of zeros: the k-th code after a clear stands for k zeros (code 0, then 6, 7, ...).
    for (std::uint32_t length = 1; length <= CODES_PER_TABLE && left > 0; ++length) {
      const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, left));
      emit(take == 1 ? 0 : FIRST_FREE + take - 2);
      left -= take;
      // When fewer pixels remain than the next run, the code for that shorter run, already
      // defined, finishes the picture; left is then zero and both loops end.
      if (take < length) break;
    }
  }
  emit(END);
  // The last partial byte keeps zero high bits.
  if (pending > 0) packed.push_back(static_cast<std::uint8_t>(accumulator));

  // gif_claiming supplies the header, the two-entry palette whose entry 0 is black, and an image
  // descriptor at the full size.
  Bytes out = gif_claiming(width, height, width, height);
  out.resize(out.size() - 3);  // keep the descriptor and the minimum code size, drop the sample data
  // Sub-blocks hold at most 255 bytes, each led by its length: 600 packed bytes become 255, 255
  // and 90.
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<std::uint8_t>(size));
    out.insert(out.end(), packed.begin() + at, packed.begin() + at + size);
  }
  // A zero-length sub-block ends the image data; 0x3B is the GIF trailer.
  put(out, {0x00, 0x3B});
  return out;
}

Bytes tiff_all_zero(std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t ROWS_PER_STRIP = 64;
  Bytes row;
  // A count byte of 257 − run reads as the signed value 1 − run. Width 300 gives runs 128, 128,
  // 44, so the row is {129,0,129,0,213,0}.
  for (std::uint32_t left = width; left > 0;) {
    const std::uint32_t run = std::min<std::uint32_t>(left, 128);
    put(row, {std::uint8_t(257 - run), 0});  // a repeat of `run` copies
    left -= run;
  }
  // Ceiling division: 150 rows make 3 strips of 64, 64 and 22 rows.
  const std::uint32_t strips = (height + ROWS_PER_STRIP - 1) / ROWS_PER_STRIP;
  constexpr std::uint32_t ENTRIES = 10;
  // The IFD at 8 holds a 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset, ending at
  // 134; the strip offset array and then the byte-count array follow, 4 bytes per strip, before
  // the pixels.
  const std::uint32_t offsets_at = 8 + 2 + ENTRIES * 12 + 4, counts_at = offsets_at + 4 * strips;
  const std::uint32_t data_at = counts_at + 4 * strips;
  Bytes out = {'I', 'I', 42, 0};
  put_u32le(out, 8);
  put_u16le(out, ENTRIES);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put_u16le(out, tag);
    put_u16le(out, type);
    put_u32le(out, count);
    put_u32le(out, value);  // a SHORT sits in the first two bytes, little-endian
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 32773);  // PackBits
  entry(262, 3, 1, 1);
  // With one strip the offset fits inside the entry; otherwise the entry points at the array after
  // the IFD. Entry 279 below does the same for byte counts.
  entry(273, 4, strips, strips == 1 ? data_at : offsets_at);
  entry(277, 3, 1, 1);
  entry(278, 4, 1, ROWS_PER_STRIP);
  std::vector<std::uint32_t> counts(strips), offsets(strips);
  std::uint32_t at = data_at;
  for (std::uint32_t i = 0; i < strips; ++i) {
    // Every row compresses to the same bytes, so a strip's size is its row count times row.size();
    // only the last strip may be shorter.
    counts[i] = std::min(ROWS_PER_STRIP, height - i * ROWS_PER_STRIP) * static_cast<std::uint32_t>(row.size());
    offsets[i] = at;
    at += counts[i];
  }
  entry(279, 4, strips, strips == 1 ? counts[0] : counts_at);
  entry(284, 3, 1, 1);
  put_u32le(out, 0);
  if (strips > 1) {
    for (std::uint32_t offset : offsets) put_u32le(out, offset);
    for (std::uint32_t count : counts) put_u32le(out, count);
  }
  // With one strip data_at is 142 while the IFD ends at 134, so resize fills the 8 bytes between
  // with zeros.
  out.resize(data_at);
  out.reserve(at);
  // Identical rows mean strip boundaries fall on row boundaries with nothing between them.
  for (std::uint32_t y = 0; y < height; ++y) out.insert(out.end(), row.begin(), row.end());
  return out;
}

Bytes dds_all_black(std::uint32_t width, std::uint32_t height) {
  // dds_claiming returns a 128-byte header (4-byte magic plus 124) and 16 zero bytes; cutting back
  // to 128 leaves only the blocks written below.
  Bytes out = dds_claiming(width, height);
  out.resize(128);
  // DXT1 stores each 4×4 block in 8 bytes, sides rounded up: 10 × 6 gives 3 × 2 × 8 = 48 bytes.
  put_zeros(out, static_cast<std::size_t>((std::uint64_t{width} + 3) / 4 * ((std::uint64_t{height} + 3) / 4) * 8));
  return out;
}

Bytes png_claiming(std::uint32_t width, std::uint32_t height, int colour_type, int bit_depth, int interlace) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_u32be(header, width);
  put_u32be(header, height);
  // Compression and filter method 0; only the bit depth, colour type and interlace byte vary.
  put(header, {std::uint8_t(bit_depth), std::uint8_t(colour_type), 0, 0, std::uint8_t(interlace)});
  put_png_chunk(out, "IHDR", header);
  put_png_chunk(out, "IDAT", {120, 156, 99, 96, 96, 96, 0, 0, 0, 4, 0, 1});
  return out;
}

Bytes jpeg_claiming(std::uint16_t width, std::uint16_t height, int components, bool progressive) {
  Bytes out = {0xFF, 0xD8};
  Bytes quantisation = {0x00};
  quantisation.insert(quantisation.end(), 64, 1);
  put_jpeg_segment(out, 0xDB, quantisation);
  Bytes frame = {8};
  put_u16be(frame, height);
  put_u16be(frame, width);
  frame.push_back(std::uint8_t(components));
  // Components get ids 1, 2, 3, sampling 1×1 and quantisation table 0, the only table defined.
  for (int c = 1; c <= components; ++c) put(frame, {std::uint8_t(c), 0x11, 0});
  put_jpeg_segment(out, progressive ? 0xC2 : 0xC0, frame);
  // No DHT: libjpeg falls back on the standard Huffman tables.
  Bytes scan = {std::uint8_t(components)};
  for (int c = 1; c <= components; ++c) put(scan, {std::uint8_t(c), 0x00});
  // A progressive first scan covers only coefficient 0; a baseline scan covers 0 to 63.
  put(scan, {0, std::uint8_t(progressive ? 0 : 63), 0});
  put_jpeg_segment(out, 0xDA, scan);
  // Sixteen zero bytes of scan data and no end-of-image marker.
  put_zeros(out, 16);
  return out;
}

Bytes gif_claiming(std::uint16_t screen_width, std::uint16_t screen_height, std::uint16_t frame_width,
                   std::uint16_t frame_height) {
  Bytes out;
  put_text(out, "GIF89a");
  put_u16le(out, screen_width);
  put_u16le(out, screen_height);
  // The global colour table flag with a size field of 0 gives two entries; background and aspect
  // bytes are 0, then black and white.
  put(out, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  out.push_back(0x2C);
  put_u16le(out, 0);
  put_u16le(out, 0);
  put_u16le(out, frame_width);
  put_u16le(out, frame_height);
  // Flags 0, LZW minimum code size 2, then one 2-byte sub-block; no terminator or trailer follows.
  put(out, {0x00, 2, 2, 0x44, 0x01});
  return out;
}

Bytes webp_lossless_claiming(std::uint32_t width, std::uint32_t height, bool alpha) {
  Bytes chunk = {0x2F};
  // Width − 1 and height − 1 take 14 bits each and the alpha hint sits at bit 28: 16384 is stored
  // as 16383.
  put_u32le(chunk, (width - 1) | (height - 1) << 14 | std::uint32_t(alpha) << 28);
  put_zeros(chunk, 11);
  Bytes out;
  put_text(out, "RIFF");
  // The RIFF size counts "WEBP" (4), the chunk header (8) and the 16-byte chunk: 28. The chunk
  // size is even, so no pad byte follows.
  put_u32le(out, static_cast<std::uint32_t>(4 + 8 + chunk.size()));
  put_text(out, "WEBPVP8L");
  put_u32le(out, static_cast<std::uint32_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

Bytes tiff_claiming(std::uint32_t width, std::uint32_t height, int samples) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  constexpr std::uint16_t SHORT = 3, LONG = 4;
  constexpr int ENTRIES = 9;
  // Nine entries end the IFD at 122; the bits-per-sample shorts sit there and the pixel data
  // starts 8 bytes later, at 130.
  const std::uint32_t ifd_end = 8 + 2 + ENTRIES * 12 + 4;
  const std::uint32_t bits_offset = ifd_end, data_offset = ifd_end + 8;
  // The 64-bit product is clamped to fit the 32-bit byte-count field.
  const std::uint64_t strip_bytes = std::uint64_t{width} * height * samples;
  const Entry entries[ENTRIES] = {
      {256, LONG, 1, width},
      {257, LONG, 1, height},
      {258, SHORT, std::uint32_t(samples), samples == 1 ? 8u : bits_offset},
      {259, SHORT, 1, 1},
      {262, SHORT, 1, samples == 1 ? 1u : 2u},
      {273, LONG, 1, data_offset},
      {277, SHORT, 1, std::uint32_t(samples)},
      {278, LONG, 1, height},
      {279, LONG, 1, std::uint32_t(std::min<std::uint64_t>(strip_bytes, 0xFFFFFFFFu))},
  };
  Bytes out = {'I', 'I', 42, 0};
  put_u32le(out, 8);
  put_u16le(out, ENTRIES);
  for (const Entry& entry : entries) {
    put_u16le(out, entry.tag);
    put_u16le(out, entry.type);
    put_u32le(out, entry.count);
    // A single SHORT fills the low two bytes of the value field, two zero bytes follow; other
    // entries fill all four.
    if (entry.type == SHORT && entry.count == 1) {
      put_u16le(out, entry.value);
      put_u16le(out, 0);
    } else {
      put_u32le(out, entry.value);
    }
  }
  put_u32le(out, 0);
  // Four shorts of 8 cover up to four samples; 16 bytes of pixel data follow.
  for (int i = 0; i < 4; ++i) put_u16le(out, 8);
  put_zeros(out, 16);
  return out;
}

Bytes exr_claiming(std::uint32_t width, std::uint32_t height) {
  // The first four bytes are the OpenEXR magic number, the next four version 2 with no flag bits
  // set.
  Bytes out = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  Bytes channels;
  // Each channel: name and NUL, a 32-bit pixel type, the pLinear byte with three reserved bytes,
  // then x and y sampling of 1; a lone NUL ends the list.
  for (const char* name : {"B", "G", "R"}) {
    put_text(channels, name);
    channels.push_back(0);
    put_u32le(channels, 1);  // half
    put(channels, {0, 0, 0, 0});
    put_u32le(channels, 1);
    put_u32le(channels, 1);
  }
  channels.push_back(0);
  put_exr_attribute(out, "channels", "chlist", channels);
  put_exr_attribute(out, "compression", "compression", {0});
  Bytes window;
  put_u32le(window, 0);
  put_u32le(window, 0);
  // box2i bounds are inclusive, so 1u << 30 columns end at x = 1073741823.
  put_u32le(window, width - 1);
  put_u32le(window, height - 1);
  put_exr_attribute(out, "dataWindow", "box2i", window);
  put_exr_attribute(out, "displayWindow", "box2i", window);
  put_exr_attribute(out, "lineOrder", "lineOrder", {0});
  put_exr_attribute(out, "pixelAspectRatio", "float", {0, 0, 0x80, 0x3F});
  put_exr_attribute(out, "screenWindowCenter", "v2f", Bytes(8, 0));
  put_exr_attribute(out, "screenWindowWidth", "float", {0, 0, 0x80, 0x3F});
  // A NUL ends the header; the 32 zero bytes read as four zero 8-byte line offsets.
  out.push_back(0);
  put_zeros(out, 32);
  return out;
}

Bytes dds_claiming(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  put_text(out, "DDS ");
  put_u32le(out, 124);
  put_u32le(out, 0x1007);
  put_u32le(out, height);
  put_u32le(out, width);
  put_zeros(out, 4 * 2 + 44 + 4);  // pitch, depth, mipmap count, reserved; then up to the format
  out.resize(76);
  // The 32-byte pixel format starts at offset 76 with its size, a flag word and the FourCC DXT1.
  put_u32le(out, 32);
  put_u32le(out, 0x4);
  put_text(out, "DXT1");
  put_zeros(out, 20);
  put_u32le(out, 0x1000);
  put_zeros(out, 16);
  // Header ends at 128; these 16 zero bytes are the only block data.
  put_zeros(out, 16);
  return out;
}

Bytes ico_with_png(const Bytes& png) {
  Bytes out;
  put_u16le(out, 0);
  put_u16le(out, 1);
  put_u16le(out, 1);
  put(out, {0, 0, 0, 0});
  put_u16le(out, 1);
  put_u16le(out, 32);
  put_u32le(out, static_cast<std::uint32_t>(png.size()));
  // The PNG starts at 22: a 6-byte directory plus one 16-byte entry.
  put_u32le(out, 22);
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

Bytes ppm_claiming(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  // "P6", decimal width and height and maxval 255, one whitespace after each, then 16 sample
  // bytes.
  put_text(out, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
  put_zeros(out, 16);
  return out;
}

Bytes farbfeld_claiming(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  put_text(out, "farbfeld");
  put_u32be(out, width);
  put_u32be(out, height);
  put_zeros(out, 16);
  return out;
}

Bytes bmp_claiming(std::int32_t width, std::int32_t height) {
  Bytes out;
  put_text(out, "BM");
  // File size 70 is a 14-byte file header, a 40-byte info header and 16 pixel bytes; pixels start
  // at 54.
  put_u32le(out, 54 + 16);
  put_u32le(out, 0);
  put_u32le(out, 54);
  put_u32le(out, 40);
  put_u32le(out, static_cast<std::uint32_t>(width));
  // The casts keep two's-complement bits, so a negative height reads back negative.
  put_u32le(out, static_cast<std::uint32_t>(height));
  put_u16le(out, 1);
  put_u16le(out, 24);
  put_u32le(out, 0);
  put_u32le(out, 0);
  put_u32le(out, 2835);
  put_u32le(out, 2835);
  put_u32le(out, 0);
  put_u32le(out, 0);
  put_zeros(out, 16);
  return out;
}

Bytes tga_claiming(std::uint16_t width, std::uint16_t height) {
  // Image type 2 with no ID field, no colour map and origin 0, 0.
  Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put_u16le(out, width);
  put_u16le(out, height);
  put(out, {24, 0});
  put_zeros(out, 16);
  return out;
}

Bytes hdr_claiming(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  put_text(out, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                    std::to_string(width) + "\n");
  // 2, 2 and a 15-bit width, high byte first, open a run-length scan line.
  put(out, {2, 2, std::uint8_t(width >> 8 & 0x7F), std::uint8_t(width)});
  put_zeros(out, 16);
  return out;
}

Bytes qoi_claiming(std::uint32_t width, std::uint32_t height, int channels) {
  Bytes out;
  put_text(out, "qoif");
  put_u32be(out, width);
  put_u32be(out, height);
  put(out, {std::uint8_t(channels), 0});
  put_zeros(out, 16);
  // The 16 zero bytes before the end marker are the only pixel data.
  put(out, {0, 0, 0, 0, 0, 0, 0, 1});  // the end marker, so that only the size is wrong
  return out;
}

// The exact-limit PNG puts the limit at 16384 × 8192 × 4 = 536870912 bytes; the under-limit cases
// stay just below, e.g. 16384 × 10900 × 3 = 535756800 and 16383 × 8192 × 4 = 536838144.
std::vector<ClaimedSizeFile> hostile_files() {
  return {
      {"png 2147483647 x 1", "png", png_claiming(2147483647, 1, 0, 8)},
      {"interlaced png 2147483647 x 1", "png", png_claiming(2147483647, 1, 0, 8, 1)},
      {"png 16-bit rgba 2147483647 square", "png", png_claiming(2147483647, 2147483647, 6, 16)},
      // The raster is exactly the limit, which leaves nothing for libpng's row buffers.
      {"png rgba raster of exactly the limit", "png", png_claiming(16384, 8192, 6, 8)},
      {"jpeg 65500 square", "jpg", jpeg_claiming(65500, 65500, 3, false)},
      // The raster fits, but a progressive picture keeps every coefficient: twice the raster.
      {"progressive jpeg under the limit", "jpg", jpeg_claiming(16384, 10900, 3, true)},
      {"gif 65535 square", "gif", gif_claiming(65535, 65535, 65535, 65535)},
      {"gif frame 65535 square on a 1 x 1 screen", "gif", gif_claiming(1, 1, 65535, 65535)},
      {"webp 16384 square", "webp", webp_lossless_claiming(16384, 16384, true)},
      // libwebp decodes lossless pictures into a whole ARGB copy of its own first.
      {"lossless webp under the limit", "webp", webp_lossless_claiming(16383, 8192, true)},
      {"tiff 4294967295 square", "tif", tiff_claiming(4294967295u, 4294967295u, 1)},
      // One strip as large as the raster, which leaves no room for its buffer.
      {"tiff one strip under the limit", "tif", tiff_claiming(16384, 10922, 3)},
      {"exr 1073741824 square", "exr", exr_claiming(1u << 30, 1u << 30)},
      // 40 million rows of one pixel: the raster fits, but libraries index every row up front.
      {"exr of forty million rows", "exr", exr_claiming(1, 40000000)},
      {"dds 2147483648 square", "dds", dds_claiming(1u << 31, 1u << 31)},
      {"ico with a png entry of 2147483647 x 1", "ico", ico_with_png(png_claiming(2147483647, 1, 0, 8))},
      {"ico with an interlaced png entry", "ico", ico_with_png(png_claiming(2147483647, 1, 6, 16, 1))},
      {"ppm 4294967295 square", "ppm", ppm_claiming(4294967295u, 4294967295u)},
      {"farbfeld 4294967295 square", "ff", farbfeld_claiming(4294967295u, 4294967295u)},
      {"bmp 1073741824 square", "bmp", bmp_claiming(1 << 30, 1 << 30)},
      {"top-down bmp 1073741824 square", "bmp", bmp_claiming(1 << 30, -(1 << 30))},
      {"tga 65535 square", "tga", tga_claiming(65535, 65535)},
      {"hdr 1000000 square", "hdr", hdr_claiming(1000000, 1000000)},
      {"qoi 65536 square", "qoi", qoi_claiming(65536, 65536, 4)},
      // Under the limit, but so wide and short that resizing their rows as they arrive would
      // take far more work memory than the picture itself.
      {"qoi 16777221 x 3 under the limit", "qoi", qoi_claiming(16777221, 3, 4)},
      {"png 16777216 x 3 under the limit", "png", png_claiming(16777216, 3, 6, 8)},
  };
}

}  // namespace vantel::image::codecs::testing
