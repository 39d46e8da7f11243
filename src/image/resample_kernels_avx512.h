// The AVX-512 forms of the resampler's kernels, internal to resample_kernels.cpp, which calls
// them only when the processor has AVX-512F and the kernels may use it. Each gives the floats of
// the plain form it stands for (see resample_kernels.h): sixteen sums side by side, each still a
// separate multiply and add per tap in source order.
//
// Three- and four-channel rows of sums take an arrangement of their own here: the group's rows
// interleaved, sample s of row t at s * ROW_GROUP + t, so that one source pixel of all four rows
// is 12 or 16 consecutive floats and the horizontal pass filters it as one sixteen-lane vector
// (for three channels the last four lanes carry the next pixel's first channel and are never
// kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/resample_shapes.h"
#include "image/resample_weights.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VANTEL_AVX512_KERNELS 1
#else
#define VANTEL_AVX512_KERNELS 0
#endif

namespace vantel::image::avx512 {

#if VANTEL_AVX512_KERNELS

// sum_source_rows for a group that spans at most MAX_HELD_ROWS source rows.
template <class T>
void held_sums(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
               std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
               std::vector<float>* sums);

// The same sums written interleaved
// (sample s of row t at s * ROW_GROUP + t; rows from rows_in_group on as 0) into `interleaved`,
// which holds row_samples * ROW_GROUP floats.
template <class T>
void held_sums_interleaved(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
                           std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
                           float* interleaved);

// store_row for the first rows_in_group rows of interleaved sums (count samples per row), 8- and
// 16-bit samples.
template <class T>
void store_interleaved_rows(const float* interleaved, T* const* rows, std::uint32_t rows_in_group, std::size_t count);

// The horizontal pass over one stream of interleaved rows of sums, PIXEL_FLOATS (12 or 16) floats
// per pixel; the StreamFilter contract otherwise, with one in and one out. Each in[0] must be
// readable, and zeroed, for columns.taps() pixels and 16 floats past its last pixel; each out[0]
// writable for 16 - PIXEL_FLOATS floats past its last pixel.
template <int PIXEL_FLOATS>
StreamFilter choose_pixel_filter(bool finite_sums);

// interleave_rows and deinterleave_rows of resample_kernels.h.
void interleave_rows(const float* const* rows, float* interleaved, std::size_t count);
void deinterleave_rows(const float* interleaved, float* const* rows, std::size_t count);

#endif

}  // namespace vantel::image::avx512
