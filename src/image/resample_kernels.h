// The inner loops of the Lanczos-3 resampler, internal to it: building rows of vertical sums from
// source rows, filtering those rows horizontally, and rounding the results into target samples.
// Only the resampler's own files and its tests include this header; everything else goes through
// image/resample.h.
//
// Each loop has a plain form and, on x86-64 with GCC, wider ones (AVX for the horizontal filter,
// AVX2 for the vertical sums and the 8-bit store, AVX-512 for the vertical sums, the horizontal
// filter of three and four channels on interleaved rows and the store), taken when the
// processor offers them and limit_vector_width allows. Every form gives the same floats: a sum
// starts at 0 and adds sample * weight in source order, one rounding for the product and one for
// the sum (the build turns fused multiply-add contraction off, which would round differently).
// Vectors only run several sums side by side, each in its own order, so results do not depend on
// how wide the machine's vectors are.
//
// No vector type appears in these declarations: the vector code stays inside
// resample_kernels.cpp and resample_kernels_avx512.cpp, so nothing passes a vector between
// functions built for different processors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture.h"
#include "image/resample_shapes.h"
#include "image/resample_weights.h"

namespace vantel::image {

// The vector instructions that the resampler's loops may use, narrowest first.
enum class VectorWidth : std::uint8_t { plain, avx2, avx512 };

// For tests: resizes use vector instructions no wider than `widest` (avx512, the default, lets
// them use the widest the processor has), so that every narrower path is checked too. All give
// the same samples.
void limit_vector_width(VectorWidth widest);

// The widest forms that may run: the widest that the processor has, within the limit of
// limit_vector_width. Read once per resize and passed to the kernels.
VectorWidth allowed_vector_width();

// The vertical sums of a group of rows_in_group (1 .. ROW_GROUP) target rows. Target row t takes
// the windows[t].count source rows from windows[t].first on, with the weights in weights[t]: for
// each sample k of 0 .. row_samples - 1, sums[t][k] = 0 + the first row's sample k *
// weights[t][0], then + the next row's sample k * weights[t][1], and so on in source order.
// Windows start in order; lo is windows[0].first and hi the end of the farthest window. T is the
// source's sample type (std::uint8_t, std::uint16_t or float; the three are defined), converted
// to float before it counts. sums[t] must hold row_samples floats. `vectors` is
// allowed_vector_width().
template <class T>
void sum_source_rows(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
                     std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
                     VectorWidth vectors, std::vector<float>* sums);

// sum_source_rows written in the interleaved form of interleave_rows
// (rows from rows_in_group on as 0) into `interleaved`, which holds row_samples * ROW_GROUP
// floats. Only some processors and spans have a form that does both at once: returns false,
// having written nothing, where none does.
template <class T>
bool sum_source_rows_interleaved(const SourceRows& source, const SourceWindow* windows,
                                 const std::vector<float>* weights, std::uint32_t rows_in_group, std::uint32_t lo,
                                 std::uint32_t hi, std::size_t row_samples, VectorWidth vectors, float* interleaved);

// The fastest StreamFilter for STREAMS streams PIXEL_STRIDE floats apart, for columns whose
// widest window has `taps` taps. finite_sums says that every vertical sum is finite (8- and
// 16-bit sources), which lets a filter run taps past a window with weight 0. Available for the
// four arrangements the resampler uses: <1, 4>, <2, 8>, <4, 3> and <4, 4>. `vectors` is
// allowed_vector_width().
template <int STREAMS, int PIXEL_STRIDE>
StreamFilter choose_stream_filter(std::size_t taps, bool finite_sums, VectorWidth vectors);

// Whether three- and four-channel sums are filtered as wide pixels: the group's rows interleaved,
// so that one source pixel of all four rows (CHANNELS * ROW_GROUP floats) is one sixteen-float
// vector. Only where allowed_vector_width() is avx512. The filter from choose_wide_pixel_filter
// takes one stream and reads and writes whole vectors: its in[0] must be readable, and zeroed,
// for columns.taps() pixels and WIDE_PIXEL_PADDING floats past its last pixel, and its out[0]
// writable for WIDE_PIXEL_PADDING floats past its last pixel.
constexpr std::size_t WIDE_PIXEL_PADDING = 16;
bool filters_wide_pixels(VectorWidth vectors);
template <int CHANNELS>
StreamFilter choose_wide_pixel_filter(bool finite_sums);

// Moves between ROW_GROUP rows of count samples and the interleaved form, in which sample s of
// row t is at s * ROW_GROUP + t.
void interleave_rows(const float* const* rows, float* interleaved, std::size_t count, VectorWidth vectors);
void deinterleave_rows(const float* interleaved, float* const* rows, std::size_t count, VectorWidth vectors);

// Writes count target sums as samples: integers are clamped to 0 .. their maximum and rounded to
// the nearest, halves away from zero (a NaN becomes 0); floats are clamped to 0 .. 1, a NaN
// passing through. `vectors` is allowed_vector_width().
void store_row(const float* sums, std::uint8_t* out, std::size_t count, VectorWidth vectors);
void store_row(const float* sums, std::uint16_t* out, std::size_t count, VectorWidth vectors);
void store_row(const float* sums, float* out, std::size_t count, VectorWidth vectors);

// store_row for each of the first rows_in_group rows of count samples in the interleaved form,
// row t to rows[t], for 8- and 16-bit samples. Returns false, having written nothing, where no
// form does this at once (the caller then deinterleaves and stores row by row).
template <class T>
bool store_interleaved_rows(const float* interleaved, T* const* rows, std::uint32_t rows_in_group, std::size_t count,
                            VectorWidth vectors);

}  // namespace vantel::image
