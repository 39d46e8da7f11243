#include "image/codecs/hdr_decoder.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "image/codecs/buffered_reader.h"

namespace vantel::image::codecs {

namespace {

// Header lines we look at are short; longer ones are kept only up to this many bytes, which is
// enough to tell that they are not what we look for.
constexpr std::size_t LINE_LIMIT = 128;
// A header line may run this long before its line feed, and the whole header up to the
// resolution line this long. Real headers are a few short lines, at most a command line or two
// of history; the bounds stop a stream that never ends (a pipe fed without end) from being read
// for ever in search of a line feed or of the blank line that ends the header.
constexpr std::uint64_t HEADER_LINE_BOUND = 64 * 1024;
constexpr std::uint64_t HEADER_BOUND = 1024 * 1024;
// New-form runs exist only for scanlines of this many pixels.
constexpr std::uint64_t MIN_RUN_SCANLINE = 8;
constexpr std::uint64_t MAX_RUN_SCANLINE = 0x7FFF;

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

// One line without its line feed; a longer line is cut to LINE_LIMIT bytes and marked.
struct Line {
  std::array<char, LINE_LIMIT> text;
  std::size_t length = 0;
  bool cut = false;
  std::string_view view() const { return {text.data(), length}; }
};

// Reads the next line into `line`, charging its bytes, line feed included, to `header_left`.
// Fails when the line passes HEADER_LINE_BOUND bytes or the header runs out of what it may take.
std::expected<void, ImageError> read_line(BufferedReader& reader, Line& line, std::uint64_t& header_left) {
  line.length = 0;
  line.cut = false;
  for (std::uint64_t taken = 0;; ++taken) {
    if (header_left == 0) return fail("Radiance HDR header too long");
    --header_left;
    const int c = reader.next();
    if (c < 0) return std::unexpected(reader.end_error());
    if (c == '\n') return {};
    if (taken == HEADER_LINE_BOUND) return fail("Radiance HDR header line too long");
    if (line.length < LINE_LIMIT) {
      line.text[line.length++] = static_cast<char>(c);
    } else {
      line.cut = true;
    }
  }
}

// One axis of the resolution line: its sign, letter and size.
struct Axis {
  bool increasing;
  char letter;
  std::uint32_t size;
};

std::optional<Axis> parse_axis(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-') || (text[1] != 'X' && text[1] != 'Y')) return std::nullopt;
  Axis axis{text[0] == '+', text[1], 0};
  text.remove_prefix(2);
  if (text.empty() || text.front() != ' ') return std::nullopt;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::uint64_t size = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    size = size * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    if (size > UINT32_MAX) return std::nullopt;
    ++digits;
  }
  if (digits == 0 || size == 0) return std::nullopt;
  text.remove_prefix(digits);
  axis.size = static_cast<std::uint32_t>(size);
  return axis;
}

// Where the scanlines go: the first axis of the resolution line is the one the scanlines advance
// along, the second the one their pixels run along. "-Y" runs from the top down, "+X" from the
// left to the right.
struct Orientation {
  Axis major;
  Axis minor;
  std::uint32_t width() const { return major.letter == 'X' ? major.size : minor.size; }
  std::uint32_t height() const { return major.letter == 'Y' ? major.size : minor.size; }
};

std::expected<Orientation, ImageError> read_header(BufferedReader& reader) {
  Line line;
  std::uint64_t header_left = HEADER_BOUND;
  if (auto read = read_line(reader, line, header_left); !read) return std::unexpected(read.error());
  if (!line.view().starts_with("#?")) return fail("not a Radiance HDR file");
  for (;;) {
    if (auto read = read_line(reader, line, header_left); !read) return std::unexpected(read.error());
    if (line.length == 0) break;
    if (line.view().starts_with("FORMAT=") && (line.cut || line.view() != "FORMAT=32-bit_rle_rgbe")) {
      return fail("unsupported Radiance HDR pixel format");
    }
  }
  if (auto read = read_line(reader, line, header_left); !read) return std::unexpected(read.error());
  std::string_view text = line.cut ? std::string_view() : line.view();
  const auto major = parse_axis(text);
  const auto minor = parse_axis(text);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.remove_prefix(1);
  if (!major || !minor || major->letter == minor->letter || !text.empty()) {
    return fail("malformed Radiance HDR resolution line");
  }
  return Orientation{*major, *minor};
}

// Writes one RGBE pixel as three floats.
inline void put_pixel(float* out, const std::uint8_t* rgbe) {
  if (rgbe[3] == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const float scale = std::ldexp(1.0f, int{rgbe[3]} - 136);
  out[0] = static_cast<float>(rgbe[0]) * scale;
  out[1] = static_cast<float>(rgbe[1]) * scale;
  out[2] = static_cast<float>(rgbe[2]) * scale;
}

class ScanlineDecoder {
 public:
  ScanlineDecoder(BufferedReader& reader, Picture& picture, const Orientation& orientation)
      : reader_(reader), picture_(picture), orientation_(orientation), length_(orientation.minor.size) {}

  std::expected<void, ImageError> decode_all() {
    for (std::uint32_t scanline = 0; scanline < orientation_.major.size; ++scanline) {
      place(scanline);
      auto decoded = decode_scanline();
      if (!decoded) return decoded;
    }
    return {};
  }

 private:
  // Points first_ and step_ at the picture's samples for `scanline`.
  void place(std::uint32_t scanline) {
    const std::uint32_t width = picture_.width, height = picture_.height;
    const auto row_floats = static_cast<std::ptrdiff_t>(width) * 3;
    float* samples = picture_.samples<float>().data();
    const Axis& major = orientation_.major;
    const Axis& minor = orientation_.minor;
    if (major.letter == 'Y') {
      const std::uint32_t y = major.increasing ? height - 1 - scanline : scanline;
      first_ = samples + y * row_floats + (minor.increasing ? 0 : (static_cast<std::ptrdiff_t>(width) - 1) * 3);
      step_ = minor.increasing ? 3 : -3;
    } else {
      const std::uint32_t x = major.increasing ? scanline : width - 1 - scanline;
      first_ = samples + static_cast<std::ptrdiff_t>(x) * 3 +
               (minor.increasing ? (static_cast<std::ptrdiff_t>(height) - 1) * row_floats : 0);
      step_ = minor.increasing ? -row_floats : row_floats;
    }
  }

  float* at(std::uint64_t pixel) const { return first_ + static_cast<std::ptrdiff_t>(pixel) * step_; }

  std::expected<void, ImageError> decode_scanline() {
    if (length_ < MIN_RUN_SCANLINE || length_ > MAX_RUN_SCANLINE) return decode_old_form(nullptr);
    const std::uint8_t* peeked = reader_.take(4);
    if (peeked == nullptr) return std::unexpected(reader_.end_error());
    std::uint8_t start[4];
    std::memcpy(start, peeked, 4);
    // A new-form scanline starts with 2, 2 and its length, which no normalised pixel can be.
    if (start[0] != 2 || start[1] != 2 || (start[2] & 0x80) != 0) return decode_old_form(start);
    if ((std::uint64_t{start[2]} << 8 | start[3]) != length_) return fail("Radiance HDR scanline length mismatch");
    return decode_new_form();
  }

  // Each of the four channels in turn: runs (a count above 128, less 128, and one value) and
  // literal stretches (a count up to 128 and as many values). A count of 0 fills nothing; no
  // encoder writes one, so a channel may hold at most as many as it has pixels, and a stream of
  // them cannot keep the decoder reading without end.
  std::expected<void, ImageError> decode_new_form() {
    planes_.resize(length_ * 4);
    for (std::size_t channel = 0; channel < 4; ++channel) {
      std::uint64_t pixel = 0;
      std::uint64_t empty_left = length_;
      while (pixel < length_) {
        const int code = reader_.next();
        if (code < 0) return std::unexpected(reader_.end_error());
        if (code == 0 && empty_left-- == 0) return fail("Radiance HDR scanline holds too many empty runs");
        if (code > 128) {
          const int value = reader_.next();
          if (value < 0) return std::unexpected(reader_.end_error());
          const unsigned count = static_cast<unsigned>(code) - 128;
          if (count > length_ - pixel) return fail("Radiance HDR run overruns its scanline");
          for (unsigned i = 0; i < count; ++i) planes_[(pixel++) * 4 + channel] = static_cast<std::uint8_t>(value);
        } else {
          const auto count = static_cast<unsigned>(code);
          if (count > length_ - pixel) return fail("Radiance HDR run overruns its scanline");
          for (unsigned i = 0; i < count; ++i) {
            const int value = reader_.next();
            if (value < 0) return std::unexpected(reader_.end_error());
            planes_[(pixel++) * 4 + channel] = static_cast<std::uint8_t>(value);
          }
        }
      }
    }
    for (std::uint64_t pixel = 0; pixel < length_; ++pixel) put_pixel(at(pixel), &planes_[pixel * 4]);
    std::memcpy(last_, &planes_[(length_ - 1) * 4], 4);
    have_last_ = true;
    return {};
  }

  // Flat RGBE pixels, where 1, 1, 1, n repeats the previous pixel n times; consecutive repeat
  // markers count in ever higher bytes. `start` is the first pixel when it was already read.
  std::expected<void, ImageError> decode_old_form(const std::uint8_t* start) {
    std::uint64_t pixel = 0;
    unsigned shift = 0;
    std::uint8_t rgbe[4];
    if (start != nullptr) std::memcpy(rgbe, start, 4);
    bool pending = start != nullptr;
    while (pixel < length_) {
      if (!pending) {
        const std::uint8_t* read = reader_.take(4);
        if (read == nullptr) return std::unexpected(reader_.end_error());
        std::memcpy(rgbe, read, 4);
      }
      pending = false;
      if (rgbe[0] == 1 && rgbe[1] == 1 && rgbe[2] == 1) {
        if (!have_last_) return fail("Radiance HDR repeat before any pixel");
        if (shift > 24) return fail("Radiance HDR run overruns its scanline");
        const std::uint64_t count = std::uint64_t{rgbe[3]} << shift;
        if (count > length_ - pixel) return fail("Radiance HDR run overruns its scanline");
        for (std::uint64_t i = 0; i < count; ++i) put_pixel(at(pixel++), last_);
        shift += 8;
      } else {
        put_pixel(at(pixel++), rgbe);
        std::memcpy(last_, rgbe, 4);
        have_last_ = true;
        shift = 0;
      }
    }
    return {};
  }

  BufferedReader& reader_;
  Picture& picture_;
  const Orientation& orientation_;
  const std::uint64_t length_;
  float* first_ = nullptr;
  std::ptrdiff_t step_ = 3;
  std::vector<std::uint8_t> planes_;
  std::uint8_t last_[4] = {};
  bool have_last_ = false;
};

}  // namespace

std::expected<Picture, ImageError> decode_hdr(ByteSource& source, DecodeBudget& budget) {
  BufferedReader reader(source);
  auto orientation = read_header(reader);
  if (!orientation) return std::unexpected(orientation.error());
  const std::uint32_t width = orientation->width(), height = orientation->height();
  if (auto reserved = budget.reserve_raster(width, height, PixelLayout::rgb32f); !reserved) {
    return std::unexpected(reserved.error());
  }
  Picture picture = Picture::allocate(width, height, PixelLayout::rgb32f);
  ScanlineDecoder decoder(reader, picture, *orientation);
  if (auto decoded = decoder.decode_all(); !decoded) return std::unexpected(decoded.error());
  return picture;
}

}  // namespace vantel::image::codecs
