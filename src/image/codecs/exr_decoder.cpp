#include "image/codecs/exr_decoder.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "image/codecs/in_memory_input.h"
#include "image/codecs/integer_loads.h"

namespace vantel::image::codecs {

namespace {

class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(const std::vector<std::uint8_t>& bytes) : Imf::IStream("input"), bytes_(bytes) {}

  bool read(char destination[], int count) override {
    if (count < 0 || position_ > bytes_.size() || static_cast<std::uint64_t>(count) > bytes_.size() - position_) {
      throw Iex::InputExc("unexpected end of file");
    }
    std::memcpy(destination, bytes_.data() + position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::uint64_t>(count);
    return position_ < bytes_.size();
  }
  std::uint64_t tellg() override { return position_; }
  void seekg(std::uint64_t position) override { position_ = position; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t position_ = 0;
};

// What the first header says, read by hand before the library sees the file: the library sizes
// its chunk offset table and its line or tile buffers by the data window as soon as it opens the
// file, so the sizes must pass the budget first.
struct ExrHeaderScan {
  std::int64_t width = 0, height = 0;
  std::uint64_t file_bytes_per_pixel = 0;  // all channels, as stored
  // The library's own default when the header names none: ZIP, 16 lines a chunk.
  int compression = 3;
  bool tiled = false;
  std::uint64_t tile_width = 0, tile_height = 0;
  bool tile_levels = false;
  bool colour = false, luminance = false, chroma = false, alpha = false, subsampled = false;
};

constexpr std::uint32_t EXR_MAGIC = 20000630;
constexpr std::uint32_t TILED_FLAG = 0x200, LONG_NAMES_FLAG = 0x400, DEEP_FLAG = 0x800, MULTIPART_FLAG = 0x1000;

std::unexpected<ImageError> fail(const char* message) { return std::unexpected(ImageError{message}); }

// The library reads every name (attribute, type, channel) into a fixed buffer of this many
// characters before the end mark, whatever the file's long-names flag says, and refuses a longer one.
constexpr std::size_t MAX_NAME_LENGTH = 255;

// Reads a NUL-terminated name at `at`, moving `at` past it; empty, with `at` at the end of the
// bytes, on a name without an end or longer than the library reads.
std::string_view read_name(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  const std::size_t start = at;
  while (at < bytes.size() && bytes[at] != 0) ++at;
  if (at == bytes.size() || at - start > MAX_NAME_LENGTH) {
    at = bytes.size();
    return {};
  }
  return {reinterpret_cast<const char*>(bytes.data() + start), at++ - start};
}

// Bytes that the library's reader of each known attribute type with a fixed layout takes from the
// file, whatever size the attribute declares; 0 for a type not listed here.
std::size_t fixed_value_size(std::string_view type) {
  struct FixedType {
    std::string_view name;
    std::size_t size;
  };
  static constexpr FixedType FIXED[] = {
      {"box2i", 16},  {"box2f", 16},          {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
      {"double", 8},  {"envmap", 1},          {"float", 4},           {"int", 4},         {"keycode", 28},
      {"lineOrder", 1}, {"m33f", 36},         {"m33d", 72},           {"m44f", 64},       {"m44d", 128},
      {"rational", 8}, {"tiledesc", 9},       {"timecode", 8},        {"v2i", 8},         {"v2f", 8},
      {"v2d", 16},    {"v3i", 12},            {"v3f", 12},            {"v3d", 24}};
  for (const FixedType& fixed : FIXED) {
    if (fixed.name == type) return fixed.size;
  }
  return 0;
}

// Whether the channel list in `value` ends exactly at `size`: the library reads channels up to the
// empty name, not up to the declared size.
bool channel_list_fills(const std::uint8_t* value, std::size_t size) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = at;
    while (at < size && value[at] != 0) ++at;
    if (at >= size || at - start > MAX_NAME_LENGTH) return false;
    ++at;
    if (at == start + 1) return at == size;
    if (size - at < 16) return false;
    at += 16;
  }
}

// Whether a string vector's strings, each with its own length, end exactly at `size`: the library
// sizes each string by its own length and reads on until it has passed the declared size.
bool string_vector_fills(const std::uint8_t* value, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    if (size - at < 4) return false;
    const std::uint32_t length = load_u32_le(value + at);
    at += 4;
    if (length > size - at) return false;
    at += length;
  }
  return true;
}

// Whether the library, reading an attribute of `type` that declares `size` bytes (all present in
// the file), takes exactly those bytes and allocates no more than them. Anything else would leave
// the library reading the rest of the header from another place than this scan, where it sizes an
// unknown attribute's buffer by whatever it finds.
bool library_reads_declared_size(std::string_view type, const std::uint8_t* value, std::size_t size) {
  if (const std::size_t fixed = fixed_value_size(type); fixed != 0) return size == fixed;
  if (type == "chlist") return channel_list_fills(value, size);
  if (type == "stringvector") return string_vector_fills(value, size);
  if (type == "floatvector") return size % 4 == 0;
  if (type == "preview") {
    // Width and height, then four bytes per pixel, allocated by the two claimed sizes.
    if (size < 8) return false;
    const std::uint64_t pixels = std::uint64_t{load_u32_le(value)} * load_u32_le(value + 4);
    return pixels <= (size - 8) / 4 && pixels * 4 == size - 8;
  }
  // The identifier manifest keeps its uncompressed size and then the declared bytes.
  if (type == "idmanifest") return size >= 4;
  // Strings and types the library does not know are read as the declared bytes.
  return true;
}

std::expected<void, ImageError> scan_channels(const std::uint8_t* value, std::size_t size, ExrHeaderScan& scan) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = at;
    while (at < size && value[at] != 0) ++at;
    if (at >= size) return fail("OpenEXR: damaged channel list");
    const std::string_view name(reinterpret_cast<const char*>(value + start), at - start);
    ++at;
    if (name.empty()) return {};
    if (size - at < 16) return fail("OpenEXR: damaged channel list");
    const std::uint32_t type = load_u32_le(value + at);
    const std::uint32_t x_sampling = load_u32_le(value + at + 8), y_sampling = load_u32_le(value + at + 12);
    at += 16;
    scan.file_bytes_per_pixel += type == 1 ? 2 : 4;  // half, or uint and float
    if (x_sampling != 1 || y_sampling != 1) scan.subsampled = true;
    if (name == "R" || name == "G" || name == "B") scan.colour = true;
    if (name == "Y") scan.luminance = true;
    if (name == "RY" || name == "BY") scan.chroma = true;
    if (name == "A") scan.alpha = true;
  }
}

// Reads one header's attributes from `at` up to and past its terminating empty name.
std::expected<ExrHeaderScan, ImageError> scan_one_header(const std::vector<std::uint8_t>& bytes, std::size_t& at,
                                                         bool tiled) {
  ExrHeaderScan scan;
  scan.tiled = tiled;
  bool has_window = false;
  for (;;) {
    const std::string_view name = read_name(bytes, at);
    if (at >= bytes.size()) return fail("OpenEXR: damaged header");
    if (name.empty()) break;
    const std::string_view type = read_name(bytes, at);
    if (type.empty() || bytes.size() - at < 4) return fail("OpenEXR: damaged header");
    const std::uint32_t size = load_u32_le(bytes.data() + at);
    at += 4;
    // An attribute larger than the rest of the file is damaged, whatever size it claims.
    if (size > bytes.size() - at) return fail("OpenEXR: header attribute past the end of the file");
    const std::uint8_t* value = bytes.data() + at;
    if (!library_reads_declared_size(type, value, size)) return fail("OpenEXR: damaged header attribute");
    if (name == "dataWindow" && type == "box2i" && size == 16) {
      const auto coordinate = [&](int i) { return static_cast<std::int32_t>(load_u32_le(value + 4 * i)); };
      scan.width = std::int64_t{coordinate(2)} - coordinate(0) + 1;
      scan.height = std::int64_t{coordinate(3)} - coordinate(1) + 1;
      has_window = true;
    } else if (name == "compression" && size == 1) {
      scan.compression = value[0];
    } else if (name == "tiles" && type == "tiledesc" && size == 9) {
      scan.tiled = true;
      scan.tile_width = load_u32_le(value);
      scan.tile_height = load_u32_le(value + 4);
      scan.tile_levels = (value[8] & 0x0F) != 0;
    } else if (name == "channels" && type == "chlist") {
      if (auto channels = scan_channels(value, size, scan); !channels) return std::unexpected(channels.error());
    }
    at += size;
  }
  if (!has_window || scan.width <= 0 || scan.height <= 0 || scan.width > std::numeric_limits<std::uint32_t>::max() ||
      scan.height > std::numeric_limits<std::uint32_t>::max()) {
    return fail("OpenEXR: empty or impossible data window");
  }
  if (scan.tiled && (scan.tile_width == 0 || scan.tile_height == 0)) return fail("OpenEXR: bad tile size");
  return scan;
}

// Scan lines per chunk of each compression method (none, RLE, ZIPS, ZIP, PIZ, PXR24, B44, B44A,
// DWAA, DWAB).
std::uint64_t lines_per_chunk(int compression) {
  constexpr std::uint64_t LINES[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  return compression >= 0 && compression < 10 ? LINES[compression] : 1;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// What the library holds while it reads: the offset of every chunk, and a chunk's stored pixels
// several times over (the chunk, its uncompressed form, the compressor's own buffer). The
// luminance/chroma conversion adds about 33 rows of half RGBA.
std::uint64_t library_working_bytes(const ExrHeaderScan& scan) {
  const auto width = static_cast<std::uint64_t>(scan.width), height = static_cast<std::uint64_t>(scan.height);
  std::uint64_t chunks, chunk_pixels;
  if (scan.tiled) {
    chunks = saturating_multiply((width + scan.tile_width - 1) / scan.tile_width,
                                 (height + scan.tile_height - 1) / scan.tile_height);
    // Mip and rip levels add at most three times as many tiles again.
    if (scan.tile_levels) chunks = saturating_multiply(chunks, 4);
    chunk_pixels = saturating_multiply(scan.tile_width, scan.tile_height);
  } else {
    const std::uint64_t lines = lines_per_chunk(scan.compression);
    chunks = (height + lines - 1) / lines;
    // The library sizes its line buffers for a whole chunk even when the picture is shorter.
    chunk_pixels = saturating_multiply(width, lines);
  }
  std::uint64_t bytes = saturating_multiply(chunks, 8);
  bytes = saturating_add(bytes, saturating_multiply(saturating_multiply(chunk_pixels, scan.file_bytes_per_pixel), 3));
  if (scan.chroma) bytes = saturating_add(bytes, saturating_multiply(width, 33 * 8));
  return bytes;
}

// The first part's header, with the library's working memory for every part of the file: the
// library reads the headers and chunk tables of all parts when it opens a multi-part file.
std::expected<ExrHeaderScan, ImageError> scan_header(const std::vector<std::uint8_t>& bytes,
                                                     std::uint64_t& working_bytes) {
  if (bytes.size() < 8 || load_u32_le(bytes.data()) != EXR_MAGIC) return fail("OpenEXR: not an OpenEXR file");
  const std::uint32_t version = load_u32_le(bytes.data() + 4);
  // The library refuses any other version or flag before it reads a header.
  if ((version & 0xFF) != 2 || (version & ~(0xFFu | TILED_FLAG | LONG_NAMES_FLAG | DEEP_FLAG | MULTIPART_FLAG)) != 0) {
    return fail("OpenEXR: unsupported version");
  }
  if (version & DEEP_FLAG) return fail("OpenEXR: deep data is not supported");
  std::size_t at = 8;
  auto first = scan_one_header(bytes, at, (version & TILED_FLAG) != 0);
  if (!first) return first;
  working_bytes = library_working_bytes(*first);
  if (!(version & MULTIPART_FLAG)) return first;
  while (at < bytes.size() && bytes[at] != 0) {
    auto part = scan_one_header(bytes, at, false);
    if (!part) return part;
    working_bytes = saturating_add(working_bytes, library_working_bytes(*part));
  }
  return first;
}

void spread_gray(Picture& picture) {
  auto samples = picture.samples<float>();
  const int step = channel_count(picture.layout);
  for (std::size_t i = 0; i < samples.size(); i += step) samples[i + 1] = samples[i + 2] = samples[i];
}

// R, G, B (or Y) and A read by the general interface, each straight into the picture as float.
void read_channels(MemoryStream& stream, const ExrHeaderScan& scan, Picture& picture) {
  Imf::InputFile file(stream);
  const Imath::Box2i window = file.header().dataWindow();
  const std::size_t x_stride = static_cast<std::size_t>(bytes_per_pixel(picture.layout));
  const std::size_t y_stride = picture.row_bytes();
  const auto slice = [&](int channel_index, double fill) {
    return Imf::Slice::Make(Imf::FLOAT, picture.pixels.data() + channel_index * sizeof(float), window, x_stride,
                            y_stride, 1, 1, fill);
  };
  Imf::FrameBuffer frame;
  if (scan.colour) {
    frame.insert("R", slice(0, 0.0));
    frame.insert("G", slice(1, 0.0));
    frame.insert("B", slice(2, 0.0));
  } else {
    frame.insert("Y", slice(0, 0.0));
  }
  if (scan.alpha) frame.insert("A", slice(3, 1.0));
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);
  if (!scan.colour) spread_gray(picture);
}

// Rows of half RGBA that the luminance/chroma conversion delivers at a time.
constexpr std::uint32_t CHROMA_BAND_ROWS = 16;

// Luminance with chroma goes through the RGBA interface, which turns it into RGB, a band of rows
// at a time.
void read_luminance_chroma(MemoryStream& stream, Picture& picture) {
  Imf::RgbaInputFile file(stream);
  const Imath::Box2i window = file.dataWindow();
  const std::size_t width = picture.width;
  std::vector<Imf::Rgba> band(width * CHROMA_BAND_ROWS);
  const bool alpha = has_alpha(picture.layout);
  for (std::uint32_t top = 0; top < picture.height; top += CHROMA_BAND_ROWS) {
    const std::uint32_t rows = std::min(CHROMA_BAND_ROWS, picture.height - top);
    const std::int64_t first_y = std::int64_t{window.min.y} + top;
    // The library addresses the buffer by file coordinates; the origin sits before the band.
    Imf::Rgba* origin = band.data() - window.min.x - static_cast<std::ptrdiff_t>(first_y * std::int64_t(width));
    file.setFrameBuffer(origin, 1, width);
    file.readPixels(static_cast<int>(first_y), static_cast<int>(first_y + rows - 1));
    for (std::uint32_t r = 0; r < rows; ++r) {
      float* out = reinterpret_cast<float*>(picture.row(top + r));
      for (std::size_t x = 0; x < width; ++x) {
        const Imf::Rgba& pixel = band[r * width + x];
        *out++ = pixel.r;
        *out++ = pixel.g;
        *out++ = pixel.b;
        if (alpha) *out++ = pixel.a;
      }
    }
  }
}

std::expected<Picture, ImageError> read_exr(const std::vector<std::uint8_t>& bytes, DecodeBudget& budget) {
  std::uint64_t working_bytes = 0;
  auto scan = scan_header(bytes, working_bytes);
  if (!scan) return std::unexpected(scan.error());
  if (!scan->colour && !scan->luminance) return fail("OpenEXR: no colour channels");
  const bool chroma = !scan->colour && scan->chroma;
  // Only the luminance/chroma form may subsample, and only its RGBA interface reads that.
  if (scan->subsampled && !chroma) return fail("OpenEXR: subsampled channels are not supported");
  const PixelLayout layout = scan->alpha ? PixelLayout::rgba32f : PixelLayout::rgb32f;
  const auto width = static_cast<std::uint32_t>(scan->width), height = static_cast<std::uint32_t>(scan->height);
  if (auto reserved = budget.reserve_raster(width, height, layout); !reserved) return std::unexpected(reserved.error());
  if (auto reserved = budget.reserve(working_bytes); !reserved) return std::unexpected(reserved.error());
  if (chroma) {
    const std::uint64_t band_bytes = std::uint64_t{width} * CHROMA_BAND_ROWS * sizeof(Imf::Rgba);
    if (auto reserved = budget.reserve(band_bytes); !reserved) return std::unexpected(reserved.error());
  }

  Picture picture = Picture::allocate(width, height, layout);
  MemoryStream stream(bytes);
  if (chroma) {
    read_luminance_chroma(stream, picture);
  } else {
    read_channels(stream, *scan, picture);
  }
  return picture;
}

}  // namespace

std::expected<Picture, ImageError> decode_exr(ByteSource& source, DecodeBudget& budget) {
  auto bytes = read_input_into_memory(source, budget);
  if (!bytes) return std::unexpected(bytes.error());
  // OpenEXR reports every problem by exception; none may leave the adapter.
  try {
    return read_exr(*bytes, budget);
  } catch (const std::exception& error) {
    return std::unexpected(ImageError{std::string("OpenEXR: ") + error.what()});
  }
}

}  // namespace vantel::image::codecs
