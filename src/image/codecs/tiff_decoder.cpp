#include "image/codecs/tiff_decoder.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/codecs/in_memory_input.h"

namespace vantel::image::codecs {

namespace {

// libtiff seeks freely, so it reads the file from memory.
struct TiffInput {
  const std::uint8_t* data;
  toff_t size;
  toff_t position = 0;
  char message[256] = {};
};

tmsize_t read_proc(thandle_t handle, void* destination, tmsize_t size) {
  auto* input = static_cast<TiffInput*>(handle);
  if (size <= 0 || input->position >= input->size) return 0;
  const toff_t count = std::min<toff_t>(static_cast<toff_t>(size), input->size - input->position);
  std::memcpy(destination, input->data + input->position, count);
  input->position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<TiffInput*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = input->position;
  if (whence == SEEK_END) base = input->size;
  // Offsets are unsigned; an offset that wraps past zero is a seek before the start.
  if (offset > std::numeric_limits<toff_t>::max() - base) return static_cast<toff_t>(-1);
  input->position = base + offset;
  return input->position;
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) { return static_cast<TiffInput*>(handle)->size; }

int map_proc(thandle_t handle, void** base, toff_t* size) {
  auto* input = static_cast<TiffInput*>(handle);
  *base = const_cast<std::uint8_t*>(input->data);
  *size = input->size;
  return 1;
}

void unmap_proc(thandle_t, void*, toff_t) {}

// Keeps libtiff quiet (no printing to standard error) and remembers its first error.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  auto* input = static_cast<TiffInput*>(user_data);
  if (input->message[0] == '\0') {
    int used = std::snprintf(input->message, sizeof input->message, "%s: ", module != nullptr ? module : "TIFF");
    if (used < 0 || static_cast<std::size_t>(used) >= sizeof input->message) used = 0;
    std::vsnprintf(input->message + used, sizeof input->message - used, format, arguments);
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct TiffFields {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples_per_pixel = 1, bits_per_sample = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  bool has_photometric = false;
  bool associated_alpha = false;
  bool has_extra_samples = false;
};

TiffFields read_fields(TIFF* tiff) {
  TiffFields fields;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &fields.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &fields.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &fields.samples_per_pixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &fields.bits_per_sample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &fields.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &fields.sample_format);
  fields.has_photometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &fields.photometric) == 1;
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_kinds = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) == 1 && extra_count > 0) {
    fields.has_extra_samples = true;
    fields.associated_alpha = extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return fields;
}

bool is_gray(const TiffFields& fields) {
  return fields.has_photometric &&
         (fields.photometric == PHOTOMETRIC_MINISBLACK || fields.photometric == PHOTOMETRIC_MINISWHITE);
}

// How stored samples become the picture's: as they are, 12-bit widened to 16, or IEEE floats of
// any width narrowed or widened to 32-bit float.
enum class SampleConversion : std::uint8_t { copy, widen_12_bit, half_float, single_float, double_float };

// A layout that the file's samples are read into one by one, without libtiff's RGBA conversion.
struct SamplePlan {
  PixelLayout layout;
  SampleConversion conversion;
};

std::optional<SamplePlan> sample_plan(const TiffFields& fields) {
  if (fields.planar != PLANARCONFIG_CONTIG || fields.associated_alpha || !fields.has_photometric) return std::nullopt;
  const bool gray = is_gray(fields), rgb = fields.photometric == PHOTOMETRIC_RGB;
  const int samples = fields.samples_per_pixel;
  const bool alpha = samples == (gray ? 2 : 4);
  if (!(gray && samples <= 2) && !(rgb && (samples == 3 || samples == 4))) return std::nullopt;

  if (fields.sample_format == SAMPLEFORMAT_IEEEFP) {
    // Float gray has no layout of its own: it is spread over R, G and B.
    if (fields.photometric == PHOTOMETRIC_MINISWHITE) return std::nullopt;
    const PixelLayout layout = alpha ? PixelLayout::rgba32f : PixelLayout::rgb32f;
    switch (fields.bits_per_sample) {
      case 16: return SamplePlan{layout, SampleConversion::half_float};
      case 32: return SamplePlan{layout, SampleConversion::single_float};
      case 64: return SamplePlan{layout, SampleConversion::double_float};
      default: return std::nullopt;
    }
  }
  if (fields.sample_format != SAMPLEFORMAT_UINT) return std::nullopt;
  SampleConversion conversion = SampleConversion::copy;
  bool wide = false;
  switch (fields.bits_per_sample) {
    case 8: break;
    case 12: conversion = SampleConversion::widen_12_bit; [[fallthrough]];
    case 16: wide = true; break;
    default: return std::nullopt;
  }
  const PixelLayout layout = gray ? (alpha ? (wide ? PixelLayout::gray_alpha16 : PixelLayout::gray_alpha8)
                                          : (wide ? PixelLayout::gray16 : PixelLayout::gray8))
                                  : (alpha ? (wide ? PixelLayout::rgba16 : PixelLayout::rgba8)
                                           : (wide ? PixelLayout::rgb16 : PixelLayout::rgb8));
  return SamplePlan{layout, conversion};
}

float half_to_float(std::uint16_t half) {
  const std::uint32_t sign = std::uint32_t{half & 0x8000u} << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
  if (exponent == 0) {
    // Zero or subnormal: mantissa x 2^-24.
    const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    return sign != 0 ? -magnitude : magnitude;
  }
  const std::uint32_t bits = exponent == 31 ? sign | 0x7F800000u | mantissa << 13
                                            : sign | (exponent + 112) << 23 | mantissa << 13;
  return std::bit_cast<float>(bits);
}

// Turns `pixels` stored pixels that start at `in` (byte-aligned, in native byte order as libtiff
// hands them over) into the picture's samples at `out`.
void convert_pixels(const TiffFields& fields, const SamplePlan& plan, const std::uint8_t* in, std::uint32_t pixels,
                    std::uint8_t* out) {
  const std::size_t samples = std::size_t{pixels} * fields.samples_per_pixel;
  switch (plan.conversion) {
    case SampleConversion::copy: std::memcpy(out, in, std::size_t{pixels} * bytes_per_pixel(plan.layout)); return;
    case SampleConversion::widen_12_bit: {
      auto* wide = reinterpret_cast<std::uint16_t*>(out);
      for (std::size_t i = 0; i < samples; ++i) {
        // Two samples share three bytes, the first one in the high bits.
        const std::uint8_t* pair = in + i / 2 * 3;
        const unsigned v = i % 2 == 0 ? (pair[0] << 4 | pair[1] >> 4) : ((pair[1] & 0x0F) << 8 | pair[2]);
        wide[i] = static_cast<std::uint16_t>((v * 65535u + 2047u) / 4095u);
      }
      return;
    }
    default: break;
  }
  const auto sample = [&](std::size_t i) -> float {
    switch (plan.conversion) {
      case SampleConversion::half_float: {
        std::uint16_t v;
        std::memcpy(&v, in + i * 2, 2);
        return half_to_float(v);
      }
      case SampleConversion::single_float: {
        float v;
        std::memcpy(&v, in + i * 4, 4);
        return v;
      }
      default: {
        double v;
        std::memcpy(&v, in + i * 8, 8);
        return static_cast<float>(v);
      }
    }
  };
  auto* floats = reinterpret_cast<float*>(out);
  if (!is_gray(fields)) {
    for (std::size_t i = 0; i < samples; ++i) floats[i] = sample(i);
    return;
  }
  const std::size_t step = fields.samples_per_pixel;
  for (std::size_t p = 0; p < pixels; ++p) {
    const float gray = sample(p * step);
    *floats++ = gray;
    *floats++ = gray;
    *floats++ = gray;
    if (step == 2) *floats++ = sample(p * step + 1);
  }
}

// Min-is-white gray becomes min-is-black: every gray sample of the `width` pixels at `row` is
// turned over; alpha stays.
void invert_gray(std::uint8_t* row, std::uint32_t width, PixelLayout layout) {
  const std::size_t step = channel_count(layout), samples = std::size_t{width} * step;
  if (sample_type(layout) == SampleType::u16) {
    auto* wide = reinterpret_cast<std::uint16_t*>(row);
    for (std::size_t i = 0; i < samples; i += step) wide[i] = static_cast<std::uint16_t>(65535 - wide[i]);
  } else {
    for (std::size_t i = 0; i < samples; i += step) row[i] = static_cast<std::uint8_t>(255 - row[i]);
  }
}

// The layout that libtiff's RGBA conversion is narrowed to for the variants read through it.
PixelLayout rgba_conversion_layout(const TiffFields& fields) {
  const bool alpha = fields.has_extra_samples;
  if (is_gray(fields)) return alpha ? PixelLayout::gray_alpha8 : PixelLayout::gray8;
  return alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
}

class TiffReader {
 public:
  TiffReader(TIFF* tiff, TiffInput& input, DecodeBudget& budget) : tiff_(tiff), input_(input), budget_(budget) {}

  // Reads the first image, stored in strips and read sample for sample by `plan`, into
  // `receiver`'s rows: one strip is decoded at a time, then its rows are converted. The caller
  // has reserved the raster.
  std::expected<void, ImageError> read_strips(const TiffFields& fields, const SamplePlan& plan,
                                              PictureReceiver& receiver) {
    const tmsize_t row_size = TIFFScanlineSize(tiff_);
    auto chunk = reserve_chunk(TIFFStripSize(tiff_));
    if (!chunk) return std::unexpected(chunk.error());
    if (row_size <= 0) return failure("TIFF: bad row size");
    std::uint32_t rows_per_strip = fields.height;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, fields.height);

    receiver.start(fields.width, fields.height, plan.layout);
    const bool inverted = fields.photometric == PHOTOMETRIC_MINISWHITE;
    for (std::uint32_t top = 0; top < fields.height; top += rows_per_strip) {
      const std::uint32_t rows = std::min(rows_per_strip, fields.height - top);
      const tmsize_t needed = static_cast<tmsize_t>(rows) * row_size;
      if (needed > static_cast<tmsize_t>(chunk->size())) return failure("TIFF: strip smaller than its rows");
      const tmsize_t got = TIFFReadEncodedStrip(tiff_, TIFFComputeStrip(tiff_, top, 0), chunk->data(), needed);
      if (got < needed) return failure("TIFF: damaged or truncated strip");
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* out = receiver.row(top + r);
        convert_pixels(fields, plan, chunk->data() + r * row_size, fields.width, out);
        if (inverted) invert_gray(out, fields.width, plan.layout);
      }
    }
    return {};
  }

  // Reads the first image of any other kind into `picture`, whose raster the caller has reserved:
  // tiles read sample for sample by `plan`, or, without a plan, libtiff's RGBA conversion.
  std::expected<void, ImageError> read_whole(const TiffFields& fields, const std::optional<SamplePlan>& plan,
                                             Picture& picture) {
    if (!plan) return read_through_rgba(fields, picture);
    if (auto done = read_tiles(fields, *plan, picture); !done) return done;
    if (fields.photometric == PHOTOMETRIC_MINISWHITE) {
      for (std::uint32_t y = 0; y < picture.height; ++y) invert_gray(picture.row(y), picture.width, picture.layout);
    }
    return {};
  }

 private:
  std::unexpected<ImageError> failure(const char* fallback) const {
    return std::unexpected(ImageError{input_.message[0] != '\0' ? input_.message : fallback});
  }

  // The buffer that one strip or tile of `chunk_size` bytes is decoded into, reserved in the budget.
  std::expected<std::vector<std::uint8_t>, ImageError> reserve_chunk(tmsize_t chunk_size) {
    if (chunk_size <= 0) return failure("TIFF: bad strip or tile size");
    if (auto reserved = budget_.reserve(static_cast<std::uint64_t>(chunk_size)); !reserved) {
      return std::unexpected(reserved.error());
    }
    return std::vector<std::uint8_t>(static_cast<std::size_t>(chunk_size));
  }

  // Reads the tiles and converts them into the picture's rows. Each tile fills only some columns
  // of a band of rows, which is why tiled files are decoded whole.
  std::expected<void, ImageError> read_tiles(const TiffFields& fields, const SamplePlan& plan, Picture& picture) {
    const tmsize_t chunk_size = TIFFTileSize(tiff_);
    auto chunk = reserve_chunk(chunk_size);
    if (!chunk) return std::unexpected(chunk.error());
    const std::size_t pixel_bytes = static_cast<std::size_t>(bytes_per_pixel(plan.layout));
    std::uint32_t tile_width = 0, tile_height = 0;
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
    const tmsize_t tile_row_size = TIFFTileRowSize(tiff_);
    if (tile_width == 0 || tile_height == 0 || tile_row_size <= 0) return failure("TIFF: bad tile size");
    if (static_cast<std::uint64_t>(tile_row_size) * tile_height > static_cast<std::uint64_t>(chunk_size)) {
      return failure("TIFF: tile buffer smaller than its tile");
    }
    for (std::uint32_t top = 0; top < fields.height; top += tile_height) {
      for (std::uint32_t left = 0; left < fields.width; left += tile_width) {
        if (TIFFReadEncodedTile(tiff_, TIFFComputeTile(tiff_, left, top, 0, 0), chunk->data(), chunk_size) < 0) {
          return failure("TIFF: damaged or truncated tile");
        }
        const std::uint32_t rows = std::min(tile_height, fields.height - top);
        const std::uint32_t columns = std::min(tile_width, fields.width - left);
        for (std::uint32_t r = 0; r < rows; ++r) {
          convert_pixels(fields, plan, chunk->data() + r * tile_row_size, columns,
                         picture.row(top + r) + std::size_t{left} * pixel_bytes);
        }
      }
    }
    return {};
  }

  // Everything else goes through libtiff's RGBA conversion, a band of rows at a time.
  std::expected<void, ImageError> read_through_rgba(const TiffFields& fields, Picture& picture) {
    char why[1024] = {};
    if (TIFFRGBAImageOK(tiff_, why) == 0) return std::unexpected(ImageError{std::string("TIFF: ") + why});
    // The conversion reads each strip or tile into a buffer of its own.
    const tmsize_t chunk_size = TIFFIsTiled(tiff_) ? TIFFTileSize(tiff_) : TIFFStripSize(tiff_);
    if (chunk_size <= 0) return failure("TIFF: bad strip or tile size");
    if (auto reserved = budget_.reserve(static_cast<std::uint64_t>(chunk_size)); !reserved) {
      return std::unexpected(reserved.error());
    }
    TIFFRGBAImage image{};
    if (TIFFRGBAImageBegin(&image, tiff_, 0, why) == 0) return std::unexpected(ImageError{std::string("TIFF: ") + why});
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end_image(&image, TIFFRGBAImageEnd);
    // Asking for the file's own orientation keeps rows in storage order: no flip is applied.
    image.req_orientation = image.orientation;

    const bool alpha = has_alpha(picture.layout);
    const bool gray = is_gray(fields);
    std::uint32_t band_rows = 0;
    if (TIFFIsTiled(tiff_)) {
      TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &band_rows);
    } else {
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &band_rows);
    }
    band_rows = std::clamp<std::uint32_t>(band_rows, 1, fields.height);
    const std::uint64_t band_bytes = std::uint64_t{fields.width} * band_rows * 4;
    if (auto reserved = budget_.reserve(band_bytes); !reserved) return std::unexpected(reserved.error());

    std::vector<std::uint32_t> band(static_cast<std::size_t>(std::uint64_t{fields.width} * band_rows));
    const int channels = channel_count(picture.layout);
    for (std::uint32_t top = 0; top < fields.height; top += band_rows) {
      const std::uint32_t rows = std::min(band_rows, fields.height - top);
      image.row_offset = static_cast<int>(top);
      image.col_offset = 0;
      if (TIFFRGBAImageGet(&image, band.data(), fields.width, rows) == 0) return failure("TIFF: damaged image data");
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* out = picture.row(top + r);
        const std::uint32_t* in = band.data() + std::size_t{r} * fields.width;
        for (std::uint32_t x = 0; x < fields.width; ++x, out += channels) {
          store_pixel(in[x], out, gray, alpha);
        }
      }
    }
    return {};
  }

  // libtiff hands back premultiplied alpha; the picture holds it straight.
  static void store_pixel(std::uint32_t abgr, std::uint8_t* out, bool gray, bool alpha) {
    const unsigned a = TIFFGetA(abgr);
    auto straight = [&](unsigned c) -> std::uint8_t {
      if (!alpha || a == 255 || a == 0) return static_cast<std::uint8_t>(c);
      return static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
    };
    if (gray) {
      out[0] = straight(TIFFGetR(abgr));
      if (alpha) out[1] = static_cast<std::uint8_t>(a);
      return;
    }
    out[0] = straight(TIFFGetR(abgr));
    out[1] = straight(TIFFGetG(abgr));
    out[2] = straight(TIFFGetB(abgr));
    if (alpha) out[3] = static_cast<std::uint8_t>(a);
  }

  TIFF* tiff_;
  TiffInput& input_;
  DecodeBudget& budget_;
};

using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens the file held in `input`. libtiff treats 0 as "no limit", so the cap on each of its single
// allocations is at least one byte. The library offers no bound on their sum.
std::expected<TiffHandle, ImageError> open_tiff(TiffInput& input, std::uint64_t single_allocation_limit) {
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (options == nullptr) return std::unexpected(ImageError{"TIFF: out of memory"});
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &input);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &input);
  const std::uint64_t limit =
      std::clamp<std::uint64_t>(single_allocation_limit, 1, std::numeric_limits<tmsize_t>::max());
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limit));
  input.position = 0;
  TiffHandle tiff(TIFFClientOpenExt("input", "r", &input, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                    map_proc, unmap_proc, options.get()));
  if (tiff == nullptr) return std::unexpected(ImageError{input.message[0] != '\0' ? input.message : "TIFF: not a TIFF file"});
  return tiff;
}

}  // namespace

std::expected<void, ImageError> decode_tiff(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver) {
  auto bytes = read_input_into_memory(source, budget);
  if (!bytes) return std::unexpected(bytes.error());
  TiffInput input{bytes->data(), bytes->size()};

  auto tiff = open_tiff(input, budget.remaining());
  if (!tiff) return std::unexpected(tiff.error());
  const TiffFields fields = read_fields(tiff->get());
  if (fields.width == 0 || fields.height == 0) return std::unexpected(ImageError{"TIFF: missing or empty image size"});
  const std::optional<SamplePlan> plan = sample_plan(fields);
  const PixelLayout layout = plan ? plan->layout : rgba_conversion_layout(fields);
  if (auto reserved = budget.reserve_raster(fields.width, fields.height, layout); !reserved) {
    return std::unexpected(reserved.error());
  }
  // Opened again now that the raster is spoken for, so that no single allocation of libtiff's can
  // take more than what is left.
  tiff->reset();
  tiff = open_tiff(input, budget.remaining());
  if (!tiff) return std::unexpected(tiff.error());

  TiffReader reader(tiff->get(), input, budget);
  if (plan && TIFFIsTiled(tiff->get()) == 0) return reader.read_strips(fields, *plan, receiver);
  Picture picture = Picture::allocate(fields.width, fields.height, layout);
  if (auto done = reader.read_whole(fields, plan, picture); !done) return std::unexpected(done.error());
  receiver.take_whole(std::move(picture));
  return {};
}

std::expected<Picture, ImageError> decode_tiff(ByteSource& source, DecodeBudget& budget) {
  return decode_whole([&](PictureReceiver& receiver) { return decode_tiff(source, budget, receiver); });
}

}  // namespace vantel::image::codecs
