// The inner loops of the Lanczos-3 resampler, internal to it: building rows of vertical sums from
// source rows, filtering those rows horizontally, and rounding the results into target samples.
// Only the resampler's own files include this header; everything else goes through
// image/resample.h.
//
// Each loop has a plain form and, on x86-64 with GCC, a wider one (AVX for the horizontal filter,
// AVX2 for the vertical sums and the 8-bit store) taken when the processor offers it and
// use_plain_kernels_only is off. Every form gives the same floats: a sum starts at 0 and adds
// sample * weight in source order, one rounding for the product and one for the sum (the build
// turns fused multiply-add contraction off, which would round differently). Vectors only run
// several sums side by side, each in its own order, so results do not depend on how wide the
// machine's vectors are.
//
// No vector type appears in these declarations: the vector code stays inside
// resample_kernels.cpp, so nothing passes a vector between functions built for different
// processors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture.h"
#include "image/resample_weights.h"

namespace vantel::image {

// Target rows whose vertical sums are built together. Neighbouring rows share most source rows,
// and each shared source row is converted to float once for all of them.
constexpr std::uint32_t ROW_GROUP = 4;

// Floats that a row of sums needs after its last sample: the filter reads and writes four lanes
// per pixel, and for three channels the fourth lane runs one float past the pixel.
constexpr std::size_t LANE_PADDING = 1;

// While plain is true, only the plain forms are chosen, whatever the processor offers
// (use_plain_vectors_only of image/resample.h).
void use_plain_kernels_only(bool plain);

// Whether the AVX2 forms may run: the processor has AVX2 and use_plain_kernels_only is off.
// Read once per resize and passed to sum_source_rows and store_row.
bool avx2_kernels_allowed();

// Where the vertical pass reads its source rows: row j at base + (j % ring_rows) * row_bytes. A
// whole picture is a ring as tall as itself; a picture that arrives row by row keeps only its last
// ring_rows rows, each in the slot of the row that many above it.
struct SourceRows {
  const std::uint8_t* base = nullptr;
  std::size_t row_bytes = 0;
  std::uint32_t ring_rows = 1;

  const std::uint8_t* row(std::uint32_t j) const { return base + std::size_t{j % ring_rows} * row_bytes; }
};

// The vertical sums of a group of rows_in_group (1 .. ROW_GROUP) target rows. Target row t takes
// the windows[t].count source rows from windows[t].first on, with the weights in weights[t]: for
// each sample k of 0 .. row_samples - 1, sums[t][k] = 0 + the first row's sample k *
// weights[t][0], then + the next row's sample k * weights[t][1], and so on in source order.
// Windows start in order; lo is windows[0].first and hi the end of the farthest window. T is the
// source's sample type (std::uint8_t, std::uint16_t or float; the three are defined), converted
// to float before it counts. sums[t] must hold row_samples floats. avx2 says whether
// avx2_kernels_allowed().
template <class T>
void sum_source_rows(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
                     std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
                     bool avx2, std::vector<float>* sums);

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

// The fastest StreamFilter for STREAMS streams PIXEL_STRIDE floats apart, for columns whose
// widest window has `taps` taps. finite_sums says that every vertical sum is finite (8- and
// 16-bit sources), which lets a filter run taps past a window with weight 0. Available for the
// four arrangements the resampler uses: <1, 4>, <2, 8>, <4, 3> and <4, 4>.
template <int STREAMS, int PIXEL_STRIDE>
StreamFilter choose_stream_filter(std::size_t taps, bool finite_sums);

// Moves between ROW_GROUP rows of count samples and the interleaved form, in which sample s of
// row t is at s * ROW_GROUP + t.
void interleave_rows(const float* const* rows, float* interleaved, std::size_t count);
void deinterleave_rows(const float* interleaved, float* const* rows, std::size_t count);

// Writes count target sums as samples: integers are clamped to 0 .. their maximum and rounded to
// the nearest, halves away from zero (a NaN becomes 0); floats are clamped to 0 .. 1, a NaN
// passing through. avx2 says whether avx2_kernels_allowed().
void store_row(const float* sums, std::uint8_t* out, std::size_t count, bool avx2);
void store_row(const float* sums, std::uint16_t* out, std::size_t count, bool avx2);
void store_row(const float* sums, float* out, std::size_t count, bool avx2);

}  // namespace vantel::image
