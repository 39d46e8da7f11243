#include "image/codecs/pnm_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "image/codecs/integer_loads.h"
#include "image/codecs/raw_rows.h"

namespace vantel::image::codecs {

namespace {

constexpr std::uint32_t MAX_SIDE = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t MAX_MAXVAL = 65535;
// PAM header lines we keep are a keyword and a short value; longer ones are refused rather than
// buffered. Comment lines are skipped without being kept, so they may be far longer.
constexpr std::size_t PAM_LINE_LIMIT = 256;
// The longest run of white space and comments between two numbers, and the longest PAM comment
// line. Real files put a line or two of comment there; the bound is for a stream that never ends
// (a pipe fed without end) or a file of nothing but padding, which would otherwise be walked to
// its very end before failing.
constexpr std::size_t SEPARATOR_LIMIT = 64 * 1024;
// Digits of one number, leading zeros included: far more than any written value needs.
constexpr std::size_t DIGIT_LIMIT = 64;
// Everything from "P7" up to the line "ENDHDR": blank and comment lines make up most of it.
constexpr std::uint64_t PAM_HEADER_LIMIT = 1024 * 1024;

std::unexpected<ImageError> fail(std::string message) { return std::unexpected(ImageError{std::move(message)}); }

// Pulls the header and plain-text samples byte by byte through a buffer of its own; the binary
// raster is then read in bulk, starting with whatever the buffer still holds.
class PnmReader {
 public:
  explicit PnmReader(ByteSource& source) : source_(source) {}

  // The next byte without consuming it; -1 at the end of the data or once a read has failed.
  int peek() {
    if (begin_ == end_ && !refill()) return -1;
    return buffer_[begin_];
  }

  // The next byte, consumed; -1 as for peek().
  int next() {
    const int c = peek();
    if (c >= 0) ++begin_;
    return c;
  }

  // The error for data that stopped too early: the failed read's own if there was one.
  ImageError end_error() const { return failure_.value_or(ImageError{"unexpected end of file"}); }

  // How many bytes next() has consumed so far.
  std::uint64_t consumed() const { return buffered_from_ + begin_; }

  // Reads exactly `size` bytes, or fails as ByteSource::read_exact does.
  std::expected<void, ImageError> read_exact(std::uint8_t* destination, std::size_t size) {
    const std::size_t buffered = std::min(size, end_ - begin_);
    std::memcpy(destination, buffer_.data() + begin_, buffered);
    begin_ += buffered;
    if (buffered == size) return {};
    if (failure_) return std::unexpected(*failure_);
    return source_.read_exact(destination + buffered, size - buffered);
  }

 private:
  bool refill() {
    if (failure_ || at_end_) return false;
    auto got = source_.read(buffer_.data(), buffer_.size());
    if (!got) {
      failure_ = got.error();
      return false;
    }
    buffered_from_ += end_;
    begin_ = 0;
    end_ = *got;
    at_end_ = *got == 0;
    return !at_end_;
  }

  ByteSource& source_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t buffered_from_ = 0;  // the offset of buffer_[0] in the data
  bool at_end_ = false;
  std::optional<ImageError> failure_;
};

bool is_pnm_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Skips white space and comments, which run from '#' to the end of the line; fails once the run
// passes SEPARATOR_LIMIT bytes. Whatever stops the run (the end of the data included) is left to
// the caller.
std::expected<void, ImageError> skip_separators(PnmReader& reader) {
  const std::uint64_t limit = reader.consumed() + SEPARATOR_LIMIT;
  bool in_comment = false;
  for (;;) {
    const int c = reader.peek();
    if (c < 0) return {};
    if (in_comment) {
      in_comment = c != '\n' && c != '\r';
    } else if (c == '#') {
      in_comment = true;
    } else if (!is_pnm_space(c)) {
      return {};
    }
    if (reader.consumed() == limit) return fail("PNM comment or white space too long");
    reader.next();
  }
}

// Reads a decimal number after any separators. Fails when no digit comes or the value exceeds `max`.
std::expected<std::uint32_t, ImageError> read_number(PnmReader& reader, std::uint32_t max, const char* what) {
  if (auto skipped = skip_separators(reader); !skipped) return std::unexpected(skipped.error());
  int c = reader.peek();
  if (c < 0) return std::unexpected(reader.end_error());
  if (!is_digit(c)) return fail(std::string("expected a number for the ") + what);
  std::uint64_t value = 0;
  for (std::size_t digits = 0; is_digit(c); ++digits) {
    if (digits == DIGIT_LIMIT) return fail(std::string(what) + " has too many digits");
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > max) return fail(std::string(what) + " out of range");
    reader.next();
    c = reader.peek();
  }
  return static_cast<std::uint32_t>(value);
}

// What the header says about the raster that follows it.
struct PnmHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t maxval = 0;
  int channels = 0;
  bool plain_text = false;
  bool bitmap = false;  // PBM: 1 is black, and the binary form packs 8 pixels per byte
  PixelLayout layout = PixelLayout::gray8;
};

PixelLayout layout_for(int channels, std::uint32_t maxval) {
  const bool wide = maxval > 255;
  switch (channels) {
    case 1: return wide ? PixelLayout::gray16 : PixelLayout::gray8;
    case 2: return wide ? PixelLayout::gray_alpha16 : PixelLayout::gray_alpha8;
    case 3: return wide ? PixelLayout::rgb16 : PixelLayout::rgb8;
    default: return wide ? PixelLayout::rgba16 : PixelLayout::rgba8;
  }
}

// Reads width, height and (but for PBM) maxval of P1 to P6; `kind` is the digit after the 'P'.
std::expected<PnmHeader, ImageError> read_classic_header(PnmReader& reader, int kind) {
  PnmHeader header;
  header.plain_text = kind <= '3';
  header.bitmap = kind == '1' || kind == '4';
  header.channels = (kind == '3' || kind == '6') ? 3 : 1;

  auto width = read_number(reader, MAX_SIDE, "width");
  if (!width) return std::unexpected(width.error());
  auto height = read_number(reader, MAX_SIDE, "height");
  if (!height) return std::unexpected(height.error());
  header.width = *width;
  header.height = *height;
  header.maxval = 1;
  if (!header.bitmap) {
    auto maxval = read_number(reader, MAX_MAXVAL, "maxval");
    if (!maxval) return std::unexpected(maxval.error());
    header.maxval = *maxval;
  }
  // Exactly one white-space byte ends a binary header: the raster starts right after it, and its
  // first byte may itself look like white space.
  if (!header.plain_text && !is_pnm_space(reader.next())) return fail("malformed PNM header");
  header.layout = header.bitmap ? PixelLayout::gray8 : layout_for(header.channels, header.maxval);
  return header;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_pnm_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_pnm_space(text.back())) text.remove_suffix(1);
  return text;
}

// Reads one PAM header line without its line feed into `storage`. A comment line comes back empty.
std::expected<std::string_view, ImageError> read_pam_line(PnmReader& reader,
                                                         std::array<char, PAM_LINE_LIMIT>& storage) {
  std::size_t length = 0;
  bool blank_so_far = true;
  for (;;) {
    const int c = reader.next();
    if (c < 0) return std::unexpected(reader.end_error());
    if (c == '\n') return std::string_view(storage.data(), length);
    if (blank_so_far && c == '#') {
      for (std::size_t skipped = 0;; ++skipped) {
        const int comment = reader.next();
        if (comment < 0) return std::unexpected(reader.end_error());
        if (comment == '\n') return std::string_view();
        if (skipped == SEPARATOR_LIMIT) return fail("PAM comment too long");
      }
    }
    if (length == storage.size()) return fail("PAM header line too long");
    storage[length++] = static_cast<char>(c);
    blank_so_far = blank_so_far && is_pnm_space(c);
  }
}

std::optional<std::uint32_t> parse_number(std::string_view text, std::uint32_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

struct TupleType {
  std::string_view name;
  int depth;
  bool black_and_white;
};

constexpr TupleType TUPLE_TYPES[] = {
    {"BLACKANDWHITE", 1, true}, {"BLACKANDWHITE_ALPHA", 2, true}, {"GRAYSCALE", 1, false},
    {"GRAYSCALE_ALPHA", 2, false}, {"RGB", 3, false},              {"RGB_ALPHA", 4, false},
};

// Reads the PAM header lines after "P7" up to and including "ENDHDR".
std::expected<PnmHeader, ImageError> read_pam_header(PnmReader& reader) {
  std::array<char, PAM_LINE_LIMIT> storage;
  auto first = read_pam_line(reader, storage);  // the rest of the "P7" line
  if (!first) return std::unexpected(first.error());
  if (!trim(*first).empty()) return fail("malformed PAM header");

  std::optional<std::uint32_t> width, height, depth, maxval;
  std::string tuple_type;
  for (;;) {
    if (reader.consumed() > PAM_HEADER_LIMIT) return fail("PAM header too long");
    auto line = read_pam_line(reader, storage);
    if (!line) return std::unexpected(line.error());
    std::string_view text = trim(*line);
    if (text.empty()) continue;
    const std::size_t keyword_end = std::min(text.find_first_of(" \t\v\f\r"), text.size());
    const std::string_view keyword = text.substr(0, keyword_end);
    const std::string_view value = trim(text.substr(keyword_end));
    if (keyword == "ENDHDR") break;
    if (keyword == "TUPLTYPE") {
      // Several TUPLTYPE lines join into one type, separated by a space.
      if (tuple_type.size() + value.size() + 1 > PAM_LINE_LIMIT) return fail("PAM TUPLTYPE too long");
      if (!tuple_type.empty()) tuple_type += ' ';
      tuple_type += value;
      continue;
    }
    std::optional<std::uint32_t>* field = keyword == "WIDTH"    ? &width
                                          : keyword == "HEIGHT" ? &height
                                          : keyword == "DEPTH"  ? &depth
                                          : keyword == "MAXVAL" ? &maxval
                                                                : nullptr;
    if (field == nullptr) return fail("unknown PAM header line");
    *field = parse_number(value, keyword == "MAXVAL" ? MAX_MAXVAL : MAX_SIDE);
    if (!*field) return fail("malformed PAM header value");
  }
  if (!width || !height || !depth || !maxval) return fail("PAM header is missing a field");

  PnmHeader header;
  header.width = *width;
  header.height = *height;
  header.maxval = *maxval;
  if (tuple_type.empty()) {
    if (*depth < 1 || *depth > 4) return fail("unsupported PAM depth");
  } else {
    const auto* known = std::find_if(std::begin(TUPLE_TYPES), std::end(TUPLE_TYPES),
                                     [&](const TupleType& t) { return t.name == tuple_type; });
    if (known == std::end(TUPLE_TYPES)) return fail("unsupported PAM tuple type");
    if (static_cast<std::uint32_t>(known->depth) != *depth) return fail("PAM depth does not match its tuple type");
    if (known->black_and_white && *maxval != 1) return fail("PAM black-and-white image needs maxval 1");
  }
  header.channels = static_cast<int>(*depth);
  header.layout = layout_for(header.channels, header.maxval);
  return header;
}

// Stretches a sample of 0..maxval onto 0..full, to the nearest value with halves going up. With
// sample <= maxval <= 65535 and full <= 65535 the sum stays below 2^32, and 32-bit division is
// what keeps odd-maxval files near the speed of the others.
constexpr std::uint32_t stretch(std::uint32_t sample, std::uint32_t maxval, std::uint32_t full) {
  return (sample * full + maxval / 2) / maxval;
}
static_assert(65535u * 65535u + 65535u / 2 > 65535u * 65535u, "the widest sum fits in 32 bits");

// The receiver's rows are plain bytes with no promise of alignment, so 16-bit samples are stored
// through memcpy, which compiles to a single store.
void store_u16(std::uint8_t* at, std::uint16_t value) { std::memcpy(at, &value, sizeof value); }

// Plain PBM: one '0' (white) or '1' (black) a pixel, separators between them optional.
std::expected<void, ImageError> read_plain_bits(PnmReader& reader, std::uint8_t* row, std::size_t samples) {
  for (std::size_t i = 0; i < samples; ++i) {
    if (auto skipped = skip_separators(reader); !skipped) return skipped;
    const int c = reader.next();
    if (c < 0) return std::unexpected(reader.end_error());
    if (c != '0' && c != '1') return fail("malformed PBM sample");
    row[i] = c == '1' ? 0 : 255;
  }
  return {};
}

// Plain PGM and PPM: decimal samples, stretched onto 0..255 or 0..65535.
std::expected<void, ImageError> read_plain_numbers(PnmReader& reader, std::uint8_t* row, std::size_t samples,
                                                   std::uint32_t maxval, bool wide) {
  for (std::size_t i = 0; i < samples; ++i) {
    auto value = read_number(reader, maxval, "sample");
    if (!value) return std::unexpected(value.error());
    if (wide) {
      store_u16(row + 2 * i, static_cast<std::uint16_t>(stretch(*value, maxval, 65535)));
    } else {
      row[i] = static_cast<std::uint8_t>(stretch(*value, maxval, 255));
    }
  }
  return {};
}

std::expected<void, ImageError> read_plain_samples(PnmReader& reader, const PnmHeader& header,
                                                   PictureReceiver& receiver) {
  const std::size_t samples_per_row = std::size_t{header.width} * static_cast<std::size_t>(header.channels);
  const bool wide = sample_type(header.layout) == SampleType::u16;
  for (std::uint32_t y = 0; y < header.height; ++y) {
    std::uint8_t* row = receiver.row(y);
    auto filled = header.bitmap ? read_plain_bits(reader, row, samples_per_row)
                                : read_plain_numbers(reader, row, samples_per_row, header.maxval, wide);
    if (!filled) return filled;
  }
  return {};
}

// Binary PBM packs each row into whole bytes, most significant bit first. A row is read into the
// front of its own row and spread out from the back, so no byte is overwritten before it has been
// read.
std::expected<void, ImageError> read_packed_bitmap(PnmReader& reader, const PnmHeader& header,
                                                   PictureReceiver& receiver) {
  const std::size_t packed_bytes = (std::size_t{header.width} + 7) / 8;
  for (std::uint32_t y = 0; y < header.height; ++y) {
    std::uint8_t* row = receiver.row(y);
    if (auto read = reader.read_exact(row, packed_bytes); !read) return read;
    for (std::size_t x = header.width; x-- > 0;) {
      const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
      row[x] = black ? 0 : 255;
    }
  }
  return {};
}

// Turns `count` 8-bit file samples into the picture's in place; false, and stopping there, when
// one is above the maxval. `stretched` maps each sample of 0..maxval onto 0..255.
bool convert_samples_8(std::uint8_t* samples, std::size_t count, std::uint32_t maxval,
                       const std::array<std::uint8_t, 256>& stretched) {
  if (maxval == 255) return true;
  for (std::size_t i = 0; i < count; ++i) {
    if (samples[i] > maxval) return false;
    samples[i] = stretched[samples[i]];
  }
  return true;
}

// The same for big-endian 16-bit file samples, which become native 16-bit samples in place. The
// full range needs only the byte swap, kept in a loop of its own so that it stays a plain one.
bool convert_samples_16(std::uint8_t* samples, std::size_t count, std::uint32_t maxval) {
  if (maxval == 65535) {
    for (std::size_t i = 0; i < count; ++i) store_u16(samples + 2 * i, load_u16_be(samples + 2 * i));
    return true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t value = load_u16_be(samples + 2 * i);
    if (value > maxval) return false;
    store_u16(samples + 2 * i, static_cast<std::uint16_t>(stretch(value, maxval, 65535)));
  }
  return true;
}

// In the other binary forms a row of the file takes exactly the row's bytes (one byte a sample up
// to maxval 255, two big-endian bytes above), so it is read straight into the picture and
// converted in place. A sample above the maxval fails the file only once all its data has been
// read, so that a file that is also cut short reports the early end.
std::expected<void, ImageError> read_binary_samples(PnmReader& reader, const PnmHeader& header,
                                                    PictureReceiver& receiver) {
  const std::uint32_t maxval = header.maxval;
  const std::size_t samples_per_row = std::size_t{header.width} * static_cast<std::size_t>(header.channels);
  const bool wide = sample_type(header.layout) == SampleType::u16;
  std::array<std::uint8_t, 256> stretched{};
  if (!wide) {
    for (std::uint32_t v = 0; v <= maxval; ++v) stretched[v] = static_cast<std::uint8_t>(stretch(v, maxval, 255));
  }
  bool within = true;
  auto filled = read_raw_rows(
      receiver, header.height, samples_per_row * (wide ? 2 : 1),
      [&](std::uint8_t* bytes, std::size_t size) { return reader.read_exact(bytes, size); },
      [&](std::uint8_t* bytes, std::uint32_t rows) {
        if (!within) return;
        const std::size_t samples = samples_per_row * rows;
        within = wide ? convert_samples_16(bytes, samples, maxval)
                      : convert_samples_8(bytes, samples, maxval, stretched);
      });
  if (!filled) return filled;
  if (!within) return fail("sample above maxval");
  return {};
}

}  // namespace

std::expected<void, ImageError> decode_pnm(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver) {
  PnmReader reader(source);
  if (reader.next() != 'P') return fail("not a PNM file");
  const int kind = reader.next();
  if (kind < '1' || kind > '7') return fail("not a PNM file");

  auto header = kind == '7' ? read_pam_header(reader) : read_classic_header(reader, kind);
  if (!header) return std::unexpected(header.error());
  if (header->width == 0 || header->height == 0) return fail("PNM image has no pixels");
  if (header->maxval == 0) return fail("PNM maxval of 0");
  if (auto reserved = budget.reserve_raster(header->width, header->height, header->layout); !reserved) {
    return std::unexpected(reserved.error());
  }

  receiver.start(header->width, header->height, header->layout);
  return header->plain_text ? read_plain_samples(reader, *header, receiver)
         : header->bitmap   ? read_packed_bitmap(reader, *header, receiver)
                            : read_binary_samples(reader, *header, receiver);
}

std::expected<Picture, ImageError> decode_pnm(ByteSource& source, DecodeBudget& budget) {
  return decode_whole([&](PictureReceiver& receiver) { return decode_pnm(source, budget, receiver); });
}

}  // namespace vantel::image::codecs
