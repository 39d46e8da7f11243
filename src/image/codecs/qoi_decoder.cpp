#include "image/codecs/qoi_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/codecs/buffered_reader.h"
#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {

constexpr std::size_t HEADER_BYTES = 14;
constexpr std::uint8_t END_MARKER[8] = {0, 0, 0, 0, 0, 0, 0, 1};

constexpr std::uint8_t OP_RGB = 0xFE;
constexpr std::uint8_t OP_RGBA = 0xFF;
constexpr std::uint8_t OP_INDEX = 0x00;  // the top two bits of the remaining ops; 0xC0 is a run
constexpr std::uint8_t OP_DIFF = 0x40;
constexpr std::uint8_t OP_LUMA = 0x80;

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr unsigned hash(const Rgba& p) { return (p.r * 3u + p.g * 5u + p.b * 7u + p.a * 11u) % 64u; }

// What the stream carries from one pixel to the next, and so from one row to the next: the index
// of seen pixels, the previous pixel, and what is left of a run that the last row cut short.
struct QoiState {
  std::array<Rgba, 64> seen{};
  Rgba pixel{0, 0, 0, 255};
  std::size_t run_left = 0;
};

template <unsigned channels>
void put(std::uint8_t* out, const Rgba& pixel) {
  out[0] = pixel.r;
  out[1] = pixel.g;
  out[2] = pixel.b;
  if constexpr (channels == 4) out[3] = pixel.a;
}

// Decodes the next `width` pixels into `row`, `channels` bytes each.
template <unsigned channels>
std::expected<void, ImageError> decode_row(BufferedReader& reader, QoiState& state, std::uint8_t* row,
                                           std::uint32_t width) {
  std::uint8_t* out = row;
  std::uint8_t* const end = row + std::size_t{width} * channels;
  Rgba pixel = state.pixel;
  while (out < end) {
    if (state.run_left > 0) {
      const std::size_t room = static_cast<std::size_t>(end - out) / channels;
      const std::size_t count = std::min(state.run_left, room);
      for (std::size_t i = 0; i < count; ++i, out += channels) put<channels>(out, pixel);
      state.run_left -= count;
      continue;
    }
    const int op = reader.next();
    if (op < 0) return std::unexpected(reader.end_error());
    if (op == OP_RGB || op == OP_RGBA) {
      const std::uint8_t* bytes = reader.take(op == OP_RGB ? 3 : 4);
      if (bytes == nullptr) return std::unexpected(reader.end_error());
      pixel.r = bytes[0];
      pixel.g = bytes[1];
      pixel.b = bytes[2];
      if (op == OP_RGBA) pixel.a = bytes[3];
    } else if ((op & 0xC0) == OP_INDEX) {
      pixel = state.seen[static_cast<unsigned>(op)];
    } else if ((op & 0xC0) == OP_DIFF) {
      pixel.r = static_cast<std::uint8_t>(pixel.r + ((op >> 4) & 3) - 2);
      pixel.g = static_cast<std::uint8_t>(pixel.g + ((op >> 2) & 3) - 2);
      pixel.b = static_cast<std::uint8_t>(pixel.b + (op & 3) - 2);
    } else if ((op & 0xC0) == OP_LUMA) {
      const int second = reader.next();
      if (second < 0) return std::unexpected(reader.end_error());
      const int green = (op & 0x3F) - 32;
      pixel.r = static_cast<std::uint8_t>(pixel.r + green - 8 + ((second >> 4) & 0x0F));
      pixel.g = static_cast<std::uint8_t>(pixel.g + green);
      pixel.b = static_cast<std::uint8_t>(pixel.b + green - 8 + (second & 0x0F));
    } else {
      // OP_RUN: the previous pixel 1 to 62 times, which may go on into the next rows; a run past
      // the last pixel stops there. The reference decoder files even this pixel in the index,
      // which matters only for a run of the starting pixel.
      state.seen[hash(pixel)] = pixel;
      state.run_left = static_cast<std::size_t>(op & 0x3F) + 1;
      continue;
    }
    state.seen[hash(pixel)] = pixel;
    put<channels>(out, pixel);
    out += channels;
  }
  state.pixel = pixel;
  return {};
}

template <unsigned channels>
std::expected<void, ImageError> decode_rows(BufferedReader& reader, std::uint32_t width, std::uint32_t height,
                                            PictureReceiver& receiver) {
  QoiState state;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (auto decoded = decode_row<channels>(reader, state, receiver.row(y), width); !decoded) return decoded;
  }
  return {};
}

}  // namespace

std::expected<void, ImageError> decode_qoi(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver) {
  BufferedReader reader(source);
  const std::uint8_t* header = reader.take(HEADER_BYTES);
  if (header == nullptr || std::memcmp(header, "qoif", 4) != 0) return fail("QOI: not a QOI header");
  const std::uint32_t width = load_u32_be(header + 4), height = load_u32_be(header + 8);
  const unsigned channels = header[12], colour_space = header[13];
  if (width == 0 || height == 0) return fail("QOI: image has no pixels");
  if ((channels != 3 && channels != 4) || colour_space > 1) return fail("QOI: bad header");
  const PixelLayout layout = channels == 4 ? PixelLayout::rgba8 : PixelLayout::rgb8;
  if (auto reserved = budget.reserve_raster(width, height, layout); !reserved) return std::unexpected(reserved.error());

  receiver.start(width, height, layout);
  auto decoded = channels == 4 ? decode_rows<4>(reader, width, height, receiver)
                               : decode_rows<3>(reader, width, height, receiver);
  if (!decoded) return decoded;
  const std::uint8_t* marker = reader.take(sizeof END_MARKER);
  if (marker == nullptr || std::memcmp(marker, END_MARKER, sizeof END_MARKER) != 0) {
    return fail("QOI: missing end marker (truncated file)");
  }
  return {};
}

std::expected<Picture, ImageError> decode_qoi(ByteSource& source, DecodeBudget& budget) {
  return decode_whole([&](PictureReceiver& receiver) { return decode_qoi(source, budget, receiver); });
}

}  // namespace vantel::image::codecs
