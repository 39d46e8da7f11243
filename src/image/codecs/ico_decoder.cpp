/*
 * Decodes an ICO or cursor file held wholly in memory. The six-byte directory header is checked,
 * and each 16-byte entry is scored by area and then depth. The winning entry's bytes go to the PNG
 * decoder when they start with the PNG signature, and to the icon bitmap decoder otherwise. A PNG
 * result in any other layout is copied into rgba8 by widen_to_rgba8, which charges that copy to
 * the same budget.
 */
#include "image/codecs/ico_decoder.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "image/codecs/ico_bitmap_entry.h"
#include "image/codecs/in_memory_input.h"
#include "image/codecs/integer_loads.h"
#include "image/codecs/png_decoder.h"

namespace vantel::image::codecs {

namespace {

constexpr std::size_t DIRECTORY_HEADER_BYTES = 6;
constexpr std::size_t DIRECTORY_ENTRY_BYTES = 16;
constexpr std::uint16_t TYPE_ICON = 1;
constexpr std::uint16_t TYPE_CURSOR = 2;
constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

// Where the chosen image lies in the file.
struct EntryChoice {
  // Score of an entry: area first, then bits (always 0 for a cursor), followed by the size and
  // offset of its bytes within the file.
  std::uint64_t area = 0;
  std::uint16_t bits = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// The sample of `picture` at `index` as an 8-bit value.
std::uint8_t sample_as_8bit(const Picture& picture, std::size_t index) {
  // Reduces each sample type to 8 bits through reduce_u16_to_u8 or reduce_f32_to_u8; the return
  // after the switch is reached only for a type outside the three cases.
  switch (sample_type(picture.layout)) {
    case SampleType::u8: return picture.samples<std::uint8_t>()[index];
    case SampleType::u16: return reduce_u16_to_u8(picture.samples<std::uint16_t>()[index]);
    case SampleType::f32: return reduce_f32_to_u8(picture.samples<float>()[index]);
  }
  return 0;
}

// The picture in rgba8: gray is spread over R, G and B, and a missing alpha is opaque.
std::expected<Picture, ImageError> widen_to_rgba8(Picture picture, DecodeBudget& budget) {
  // An rgba8 picture is returned as it is, with nothing more charged.
  if (picture.layout == PixelLayout::rgba8) return picture;
  if (auto reserved = budget.reserve_raster(picture.width, picture.height, PixelLayout::rgba8); !reserved) {
    return std::unexpected(reserved.error());
  }
  Picture rgba = Picture::allocate(picture.width, picture.height, PixelLayout::rgba8);
  const std::size_t channels = static_cast<std::size_t>(channel_count(picture.layout));
  const bool gray = is_gray(picture.layout);
  const bool alpha = has_alpha(picture.layout);
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  std::uint8_t* out = rgba.pixels.data();
  for (std::size_t i = 0; i < pixels; ++i, out += 4) {
    const std::size_t first = i * channels;
    out[0] = sample_as_8bit(picture, first);
    out[1] = gray ? out[0] : sample_as_8bit(picture, first + 1);
    out[2] = gray ? out[0] : sample_as_8bit(picture, first + 2);
    // Alpha is the last channel of each pixel. For a gray layout with alpha, the first sample
    // fills R, G and B, and the sample at first + channels - 1 fills A.
    out[3] = alpha ? sample_as_8bit(picture, first + channels - 1) : 255;
  }
  return rgba;
}

}  // namespace

std::expected<Picture, ImageError> decode_ico(ByteSource& source, DecodeBudget& budget) {
  auto file = read_input_into_memory(source, budget);
  if (!file) return std::unexpected(file.error());
  const std::span<const std::uint8_t> bytes(*file);

  if (bytes.size() < DIRECTORY_HEADER_BYTES) return fail("ICO directory truncated");
  const std::uint16_t type = load_u16_le(bytes.data() + 2);
  const std::uint16_t count = load_u16_le(bytes.data() + 4);
  // Bytes 0-1 must be 0 and bytes 2-3 hold the type; the count sits at bytes 4-5, all
  // little-endian.
  if (load_u16_le(bytes.data()) != 0 || (type != TYPE_ICON && type != TYPE_CURSOR)) return fail("not an ICO file");
  if (count == 0) return fail("ICO file has no images");
  // All count entries must lie inside the file before any is read; count is at most 65535, so the
  // product cannot overflow.
  if (bytes.size() < DIRECTORY_HEADER_BYTES + std::size_t{count} * DIRECTORY_ENTRY_BYTES) {
    return fail("ICO directory truncated");
  }

  EntryChoice best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + DIRECTORY_HEADER_BYTES + i * DIRECTORY_ENTRY_BYTES;
    const std::uint64_t width = entry[0] == 0 ? 256 : entry[0];
    const std::uint64_t height = entry[1] == 0 ? 256 : entry[1];
    // In a cursor these two bytes are the hot spot, not a depth.
    const std::uint16_t bits = type == TYPE_ICON ? load_u16_le(entry + 6) : 0;
    const std::uint64_t area = width * height;
    // Strict comparisons keep the first of equal entries. With a 32x32 8-bit entry followed by a
    // 32x32 32-bit one, the second wins on bits, and a later 48x48 entry (area 2304) beats both
    // (1024).
    if (area > best.area || (area == best.area && bits > best.bits)) {
      best = {area, bits, load_u32_le(entry + 8), load_u32_le(entry + 12)};
    }
  }
  // The sum is taken in 64 bits, so a 32-bit offset near its maximum plus a size cannot wrap and
  // pass the check.
  if (std::uint64_t{best.offset} + best.size > bytes.size()) return fail("ICO image lies past the end of the file");
  const std::span<const std::uint8_t> image = bytes.subspan(best.offset, best.size);

  // A PNG entry is recognised by its 8-byte signature, not by any directory field.
  if (image.size() >= sizeof PNG_SIGNATURE && std::memcmp(image.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0) {
    MemoryByteSource png_source(image);
    auto picture = decode_png(png_source, budget);
    if (!picture) return std::unexpected(picture.error());
    return widen_to_rgba8(std::move(*picture), budget);
  }
  // Any entry without the signature is taken as a DIB without file header, followed by its AND
  // mask.
  return decode_ico_bitmap(image, budget);
}

}  // namespace vantel::image::codecs
