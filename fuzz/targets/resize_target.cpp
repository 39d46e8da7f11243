// Fuzz target for the resampler: one resize, made three ways that must agree byte for byte. The
// whole-picture resize on the widest vector instructions is the reference; the same resize kept
// to the plain loops, and the row-streamed resize fed the source a row at a time, must give the
// same samples. Any difference is described on standard error and stops the run.
//
// Input: a 10-byte prefix, then the bytes that the source's samples repeat (zeros without any).
//   0     the pixel layout, modulo the ten layouts
//   1     the shape, modulo 3: 0 wide (width from bytes 2-4, height from byte 5), 1 tall (the
//         other way round), 2 ordinary (both sides from bytes 2-4)
//   2-4   a 24-bit value v, little-endian: the long side is 1 + v % 4194304; an ordinary picture
//         is 1 + v % 2048 wide and 1 + v / 2048 % 2048 tall
//   5     the short side minus one, modulo 64
//   6-7   the target width, little-endian, modulo 301
//   8-9   the target height, the same way
// The shapes aim at the banded horizontal pass: sources wider than one band of source columns,
// narrowed to bands of many target columns or to columns whose window alone is wider than a
// band, and very tall single columns for the vertical pass and the streamed resize's ring.
// Resizes that the engine refuses (pipeline::resize_within_limit), or that would make a run slow
// or large (a source raster, work memory or amount of arithmetic past the budgets below), are
// skipped.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/picture.h"
#include "image/resample.h"
#include "image/resample_kernels.h"
#include "image/resample_stream.h"
#include "pipeline/resize_step.h"

namespace {

using namespace vantel;
using image::Picture;
using image::PixelLayout;
using image::VectorWidth;

constexpr std::size_t PREFIX_SIZE = 10;
constexpr int LAYOUT_COUNT = 10;
constexpr std::uint32_t LONG_SIDE_RANGE = std::uint32_t{1} << 22;
constexpr std::uint32_t SHORT_SIDE_RANGE = 64;
constexpr std::uint32_t ORDINARY_SIDE_RANGE = 2048;
constexpr std::uint32_t TARGET_SIDE_RANGE = 301;

// The largest source raster, whatever the cost below: far past the widest band of any layout,
// and small enough that the source, the stream's rows and the work memory stay well under the
// 600 MB that a run may take.
constexpr std::uint64_t RASTER_BUDGET = std::uint64_t{64} << 20;
// The resampler's own work memory: a band of one target column holds rows of sums over its whole
// window, which the decoding limit allows up to hundreds of MiB.
constexpr std::uint64_t WORK_MEMORY_BUDGET = std::uint64_t{64} << 20;
// The streamed resize holds at most the source's raster, the target and the work memory.
constexpr std::uint64_t STREAM_MEMORY_BUDGET = std::uint64_t{160} << 20;
// What one input may cost, in the units of resize_cost (2^20 is about 50 ms under the sanitizers),
// so that a run averages a few milliseconds an input: the arithmetic, not the raster, is what
// makes an input slow (a one-row source enlarged to 300 rows sums each of its samples 300 times, a
// very tall column takes every source row once for each of its target rows). Only sources longer
// than a band of columns get the larger budget, which they need just to be that long; the rest
// cover the same code far more cheaply.
constexpr double COST_BUDGET = 1 << 17;
constexpr double LONG_SOURCE_COST_BUDGET = 1 << 21;
constexpr std::uint32_t LONG_SIDE = 32768;

// Roughly the time one resize takes, in multiply-adds of samples: the vertical pass sums each
// target row's window of source rows across the source's width, at a cost per row besides its
// samples; the horizontal pass each target sample's window of columns; each window's weights take
// a sine per tap; and the work memory is zeroed.
double resize_cost(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
                   std::uint32_t target_width, std::uint32_t target_height) {
  constexpr double PER_ROW = 8.0;
  constexpr double PER_WEIGHT = 4.0;
  constexpr double PER_WORK_BYTE = 1.0 / 8.0;
  const auto window = [](double source, double target) {
    return std::min(source, std::ceil(6.0 * std::max(1.0, source / target)) + 3.0);
  };
  const double channels = image::channel_count(layout);
  const double row_taps = double(target_height) * window(source_height, target_height);
  const double column_taps = double(target_width) * window(source_width, target_width);
  const image::ResizeWork work =
      image::resize_work_bytes(source_width, source_height, layout, target_width, target_height);
  return row_taps * (double(source_width) * channels + PER_ROW) + double(target_height) * column_taps * channels +
         (row_taps + column_taps) * PER_WEIGHT + (double(work.from_source) + double(work.from_target)) * PER_WORK_BYTE;
}

// Fills the picture's samples with `pattern` repeated as one stream over all rows, so that rows
// differ unless the pattern's length divides a row's.
void fill(Picture& picture, const std::uint8_t* pattern, std::size_t length) {
  std::uint8_t* samples = picture.pixels.data();
  const std::size_t total = picture.pixels.size();
  if (length == 0) {
    std::memset(samples, 0, total);
    return;
  }
  std::size_t filled = std::min(length, total);
  std::memcpy(samples, pattern, filled);
  // Doubling copies keep every copy starting at a multiple of the pattern's length.
  while (filled < total) {
    const std::size_t chunk = std::min(filled, total - filled);
    std::memcpy(samples + filled, samples, chunk);
    filled += chunk;
  }
}

bool same_picture(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.layout == b.layout && a.pixels.size() == b.pixels.size() &&
         (a.pixels.size() == 0 || std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0);
}

// The two ways a result can differ from the reference, as frames of their own, so that the
// stack of a failed run (and fuzz/known_failures.tsv) tells them apart: samples that are NaN on
// both sides and differ only in their bits, and everything else.
[[noreturn]] __attribute__((noinline)) void differs_in_nan_bits_only() { __builtin_trap(); }
[[noreturn]] __attribute__((noinline)) void differs_in_samples() { __builtin_trap(); }

// Says what differs between the reference and `other` (made by `how`) on standard error and
// stops the run.
[[noreturn]] void report_difference(const char* how, const Picture& source, const Picture& reference,
                                    const Picture& other) {
  std::fprintf(stderr, "resize: %u x %u of layout %d to %u x %u: %s differs from the widest vectors' result\n",
               source.width, source.height, int(source.layout), reference.width, reference.height, how);
  if (!(reference.width == other.width && reference.height == other.height && reference.layout == other.layout &&
        reference.pixels.size() == other.pixels.size())) {
    std::fprintf(stderr, "resize: %u x %u of layout %d, %zu bytes, against %u x %u of layout %d, %zu bytes\n",
                 other.width, other.height, int(other.layout), other.pixels.size(), reference.width,
                 reference.height, int(reference.layout), reference.pixels.size());
    differs_in_samples();
  }
  const std::size_t sample_bytes = std::size_t(image::bytes_per_sample(reference.layout));
  const std::size_t channels = std::size_t(image::channel_count(reference.layout));
  std::size_t differing = 0;
  std::size_t differing_numbers = 0;
  for (std::size_t i = 0; i * sample_bytes < reference.pixels.size(); ++i) {
    const std::uint8_t* a = reference.pixels.data() + i * sample_bytes;
    const std::uint8_t* b = other.pixels.data() + i * sample_bytes;
    if (std::memcmp(a, b, sample_bytes) == 0) continue;
    bool both_nan = false;
    if (image::sample_type(reference.layout) == image::SampleType::f32) {
      float x = 0;
      float y = 0;
      std::memcpy(&x, a, sizeof x);
      std::memcpy(&y, b, sizeof y);
      both_nan = std::isnan(x) && std::isnan(y);
    }
    if (!both_nan) ++differing_numbers;
    if (differing++ < 4) {
      std::uint32_t x = 0;
      std::uint32_t y = 0;
      std::memcpy(&x, a, sample_bytes);
      std::memcpy(&y, b, sample_bytes);
      const std::size_t pixel = i / channels;
      std::fprintf(stderr, "resize: x %zu, y %zu, channel %zu: 0x%0*x, widest vectors 0x%0*x\n",
                   pixel % reference.width, pixel / reference.width, i % channels, int(2 * sample_bytes), y,
                   int(2 * sample_bytes), x);
    }
  }
  std::fprintf(stderr, "resize: %zu of %zu samples differ, %zu of them other than as NaN bits\n", differing,
               reference.pixels.size() / sample_bytes, differing_numbers);
  if (differing_numbers == 0) differs_in_nan_bits_only();
  differs_in_samples();
}

// The resize made by feeding the source's rows one at a time, each written into the slot that the
// stream hands out for it.
Picture resize_row_by_row(const Picture& source, std::uint32_t width, std::uint32_t height) {
  image::RowStreamResize stream(source.width, source.height, source.layout, width, height);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    std::memcpy(stream.source_row(y), source.row(y), source.row_bytes());
  }
  return stream.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < PREFIX_SIZE) return -1;
  const auto layout = static_cast<PixelLayout>(data[0] % LAYOUT_COUNT);
  const std::uint32_t value = std::uint32_t{data[2]} | std::uint32_t{data[3]} << 8 | std::uint32_t{data[4]} << 16;
  const std::uint32_t long_side = 1 + value % LONG_SIDE_RANGE;
  const std::uint32_t short_side = 1 + data[5] % SHORT_SIDE_RANGE;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  switch (data[1] % 3) {
    case 0: width = long_side, height = short_side; break;
    case 1: width = short_side, height = long_side; break;
    default:
      width = 1 + value % ORDINARY_SIDE_RANGE;
      height = 1 + value / ORDINARY_SIDE_RANGE % ORDINARY_SIDE_RANGE;
      break;
  }
  const std::uint32_t target_width = (std::uint32_t{data[6]} | std::uint32_t{data[7]} << 8) % TARGET_SIDE_RANGE;
  const std::uint32_t target_height = (std::uint32_t{data[8]} | std::uint32_t{data[9]} << 8) % TARGET_SIDE_RANGE;

  const image::PictureSize source_size{width, height};
  const image::PictureSize target_size{target_width, target_height};
  if (!pipeline::resize_within_limit(source_size, layout, target_size)) return -1;
  if (image::raster_bytes(width, height, layout) > RASTER_BUDGET) return -1;
  // An empty target or an unchanged size resamples nothing (and the stream takes neither).
  const bool resamples = target_width > 0 && target_height > 0 && !(target_size == source_size);
  if (resamples) {
    const image::ResizeWork work = image::resize_work_bytes(width, height, layout, target_width, target_height);
    if (double(work.from_source) + double(work.from_target) > double(WORK_MEMORY_BUDGET)) return -1;
    const double budget = std::max(width, height) > LONG_SIDE ? LONG_SOURCE_COST_BUDGET : COST_BUDGET;
    if (resize_cost(width, height, layout, target_width, target_height) > budget) return -1;
  }

  Picture source = Picture::allocate(width, height, layout);
  fill(source, data + PREFIX_SIZE, size - PREFIX_SIZE);

  // A std::bad_alloc is not caught: every resize here is far inside the limits, so running out of
  // memory would mean the resampler asked for more than it should.
  image::limit_vector_width(VectorWidth::avx512);
  const Picture widest = image::resize_to_size(source, target_width, target_height);
  image::limit_vector_width(VectorWidth::plain);
  const Picture plain = image::resize_to_size(source, target_width, target_height);
  image::limit_vector_width(VectorWidth::avx512);
  if (!same_picture(widest, plain)) report_difference("the plain loops' result", source, widest, plain);

  if (resamples && image::RowStreamResize::memory_needed(width, height, layout, target_width, target_height) <=
                       STREAM_MEMORY_BUDGET) {
    const Picture streamed = resize_row_by_row(source, target_width, target_height);
    if (!same_picture(widest, streamed)) report_difference("the row-streamed result", source, widest, streamed);
  }
  return 0;
}
