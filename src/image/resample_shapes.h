// What the resampler's kernels and their callers share, internal to the resampler: how target
// rows are grouped, where source rows are read from and the form of a horizontal pass. Only the
// resampler's own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/resample_weights.h"

namespace vantel::image {

// Target rows whose vertical sums are built together. Neighbouring rows share most source rows,
// and each shared source row is converted to float once for all of them.
constexpr std::uint32_t ROW_GROUP = 4;

// Floats that a row of sums needs after its last sample: the filter reads and writes four lanes
// per pixel, and for three channels the fourth lane runs one float past the pixel.
constexpr std::size_t LANE_PADDING = 1;

// Floats in a cache line: where the interleaved rows of sums start (ALIGNMENT_FLOATS - 1 floats
// of their allocation may go to that).
constexpr std::size_t ALIGNMENT_FLOATS = 16;

// Source rows that a group may span and still take the vertical pass that holds them all at once
// as floats (an enlargement spans at most 10, a shrink by 2 about 20, one by 7 about 64).
constexpr std::uint32_t MAX_HELD_ROWS = 64;

// The widest span of source columns whose rows of sums a group holds at once: wider sources are
// resampled in bands of target columns (see resample_groups.cpp), so that the work memory stays
// within a few MiB however wide the picture. Sources up to this wide are one band.
constexpr std::uint32_t BAND_SOURCE_COLUMNS = 32768;

// Where the vertical pass reads its source rows: row j at base + (j % ring_rows) * row_bytes. A
// whole picture is a ring as tall as itself; a picture that arrives row by row keeps only its last
// ring_rows rows, each in the slot of the row that many above it.
struct SourceRows {
  const std::uint8_t* base = nullptr;
  std::size_t row_bytes = 0;
  std::uint32_t ring_rows = 1;

  const std::uint8_t* row(std::uint32_t j) const { return base + std::size_t{j % ring_rows} * row_bytes; }
};

// A horizontal pass over several streams of vertical sums at once: in[s] and out[s] hold four
// floats (lanes) per pixel, PIXEL_STRIDE floats apart. Target pixel x of stream s gets,
// in each of its four lanes, 0 + the sum over its column's window of source pixel lane *
// weight, in source order. For three and four channels a stream is one row of a group and the
// four lanes are a pixel's channels (the fourth of a three-channel pixel is a stray that the next
// pixel overwrites); for one and two channels a stream is one channel of ROW_GROUP interleaved
// rows. Each in[s] must be readable, and zeroed, for columns.taps() pixels past its last one and
// LANE_PADDING floats more; each out[s] writable for LANE_PADDING floats past its last pixel.
using StreamFilter = void (*)(const float* const* in, const ColumnWeights& columns, std::uint32_t target_width,
                              float* const* out);

}  // namespace vantel::image
