#include "image/resample_kernels_avx512.h"

#include "image/resample_row_runs.h"

#if VANTEL_AVX512_KERNELS

#include <immintrin.h>

// GCC's intrinsics start some results from a vector left undefined on purpose (the instruction
// writes every lane), which its maybe-uninitialized check reports once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <type_traits>

// Every function here is built for AVX-512F and runs only on processors that have it. Helpers
// are always inlined into those functions, so no code built for AVX-512 can stand in for one
// built for other processors. FMA contraction is off for the whole build (see CMakeLists.txt),
// so a product and its sum round separately, as in the plain forms.
#define VANTEL_AVX512_FUNCTION __attribute__((target("avx512f")))
#define VANTEL_AVX512_HELPER __attribute__((target("avx512f"), always_inline)) inline

namespace vantel::image::avx512 {

namespace {

constexpr int LANES = 16;

VANTEL_AVX512_HELPER __m512 widen(const std::uint8_t* p) {
  return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

VANTEL_AVX512_HELPER __m512 widen(const std::uint16_t* p) {
  return _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
}

VANTEL_AVX512_HELPER __m512 widen(const float* p) { return _mm512_loadu_ps(p); }

// Index vectors of the 4 x 16 transposes below: lane i of the result takes lane INDEX[i] of the
// pair of sources (16 and up: the second).
VANTEL_AVX512_HELPER __m512i indices(const int (&lanes)[16]) {
  return _mm512_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5], lanes[6], lanes[7], lanes[8],
                           lanes[9], lanes[10], lanes[11], lanes[12], lanes[13], lanes[14], lanes[15]);
}

// Sixteen samples of each of four rows to the interleaved form, 64 floats at `out`: two 128-bit
// block shuffles pair rows 0 and 1 (and 2 and 3) half by half, then lane permutes interleave the
// pairs sample by sample.
VANTEL_AVX512_HELPER void store_interleaved(__m512 r0, __m512 r1, __m512 r2, __m512 r3, float* out) {
  static_assert(ROW_GROUP == 4, "the transposes are 4 x 16");
  // Lane 4i + t of the result is sample i of row t: rows 0 and 1 are the first source's lanes i
  // and 8 + i, rows 2 and 3 the second source's.
  constexpr int LOW[16] = {0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27};
  constexpr int HIGH[16] = {4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31};
  const __m512i low = indices(LOW);
  const __m512i high = indices(HIGH);
  // Samples 0..7 of rows 0 and 1, of rows 2 and 3, then samples 8..15 of the same.
  const __m512 first01 = _mm512_shuffle_f32x4(r0, r1, 0x44), first23 = _mm512_shuffle_f32x4(r2, r3, 0x44);
  const __m512 last01 = _mm512_shuffle_f32x4(r0, r1, 0xEE), last23 = _mm512_shuffle_f32x4(r2, r3, 0xEE);
  _mm512_storeu_ps(out, _mm512_permutex2var_ps(first01, low, first23));
  _mm512_storeu_ps(out + 16, _mm512_permutex2var_ps(first01, high, first23));
  _mm512_storeu_ps(out + 32, _mm512_permutex2var_ps(last01, low, last23));
  _mm512_storeu_ps(out + 48, _mm512_permutex2var_ps(last01, high, last23));
}

// The inverse: 64 interleaved floats at `in` to sixteen samples of each row, rows[t].
VANTEL_AVX512_HELPER void load_interleaved(const float* in, __m512 (&rows)[4]) {
  // First samples 0..7 of rows 0 and 1 (lanes 0..7 and 8..15) and of rows 2 and 3, then the same
  // of samples 8..15.
  constexpr int ROWS01[16] = {0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29};
  constexpr int ROWS23[16] = {2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31};
  const __m512i rows01 = indices(ROWS01);
  const __m512i rows23 = indices(ROWS23);
  const __m512 a0 = _mm512_loadu_ps(in), a1 = _mm512_loadu_ps(in + 16);
  const __m512 a2 = _mm512_loadu_ps(in + 32), a3 = _mm512_loadu_ps(in + 48);
  const __m512 first01 = _mm512_permutex2var_ps(a0, rows01, a1), first23 = _mm512_permutex2var_ps(a0, rows23, a1);
  const __m512 last01 = _mm512_permutex2var_ps(a2, rows01, a3), last23 = _mm512_permutex2var_ps(a2, rows23, a3);
  rows[0] = _mm512_shuffle_f32x4(first01, last01, 0x44);
  rows[1] = _mm512_shuffle_f32x4(first01, last01, 0xEE);
  rows[2] = _mm512_shuffle_f32x4(first23, last23, 0x44);
  rows[3] = _mm512_shuffle_f32x4(first23, last23, 0xEE);
}

// Adds the products of source rows run.first .. run.end - 1 to the sums of the target rows in
// TARGETS (0: in run.targets, read at run time): two vectors of sixteen samples from column k on.
template <unsigned TARGETS, class T>
VANTEL_AVX512_HELPER void add_run(const RowRun& run, const T* const* rows, const GroupRuns& group,
                                  std::size_t k, __m512 (&acc)[2][ROW_GROUP]) {
  for (std::uint32_t j = run.first; j < run.end; ++j) {
    const __m512 first = widen(rows[j] + k);
    const __m512 second = widen(rows[j] + k + LANES);
    for (std::uint32_t t = 0; t < ROW_GROUP; ++t) {
      if (!((TARGETS == 0 ? run.targets : TARGETS) & (1u << t))) continue;
      const __m512 weight = _mm512_set1_ps(group.weights[j][t]);
      acc[0][t] = _mm512_add_ps(acc[0][t], _mm512_mul_ps(first, weight));
      acc[1][t] = _mm512_add_ps(acc[1][t], _mm512_mul_ps(second, weight));
    }
  }
}

// The vertical sums of a group whose span is at most MAX_HELD_ROWS, straight from its source
// rows: every vector of samples is read and converted once and counts for all the group's target
// rows whose windows take it, which are the same for a run of neighbouring source rows. Each sum
// still starts from 0 and adds exactly its window's products in source order. Two vectors of
// sixteen samples are summed at a time, up to eight chains of additions in flight.
//
// The sums go to the rows sums[t] or, when INTERLEAVED, to `interleaved` in the interleaved form
// (rows past rows_in_group as 0).
template <class T, bool INTERLEAVED>
VANTEL_AVX512_FUNCTION void held_sums_wide(const SourceRows& source, const SourceWindow* windows,
                                           const std::vector<float>* weights, std::uint32_t rows_in_group,
                                           std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
                                           std::vector<float>* sums, float* interleaved) {
  constexpr std::uint32_t G = ROW_GROUP;
  static_assert(G == 4, "the runs below name four target rows");
  GroupRuns group;
  find_row_runs(windows, weights, rows_in_group, lo, hi, group);
  const T* rows[MAX_HELD_ROWS];
  for (std::uint32_t j = 0; j < hi - lo; ++j) rows[j] = reinterpret_cast<const T*>(source.row(lo + j));
  std::size_t k = 0;
  for (; k + 2 * LANES <= row_samples; k += 2 * LANES) {
    __m512 acc[2][G];
    for (std::uint32_t t = 0; t < G; ++t) acc[0][t] = acc[1][t] = _mm512_setzero_ps();
    for (std::uint32_t r = 0; r < group.count; ++r) {
      const RowRun& run = group.runs[r];
      switch (run.targets) {
        case 0b0001: add_run<0b0001>(run, rows, group, k, acc); break;
        case 0b0011: add_run<0b0011>(run, rows, group, k, acc); break;
        case 0b0111: add_run<0b0111>(run, rows, group, k, acc); break;
        case 0b1111: add_run<0b1111>(run, rows, group, k, acc); break;
        case 0b0010: add_run<0b0010>(run, rows, group, k, acc); break;
        case 0b0110: add_run<0b0110>(run, rows, group, k, acc); break;
        case 0b1110: add_run<0b1110>(run, rows, group, k, acc); break;
        case 0b0100: add_run<0b0100>(run, rows, group, k, acc); break;
        case 0b1100: add_run<0b1100>(run, rows, group, k, acc); break;
        case 0b1000: add_run<0b1000>(run, rows, group, k, acc); break;
        default: add_run<0>(run, rows, group, k, acc); break;  // any other set, read at run time
      }
    }
    for (int half = 0; half < 2; ++half) {
      const std::size_t at = k + std::size_t(half) * LANES;
      if constexpr (INTERLEAVED) {
        store_interleaved(acc[half][0], acc[half][1], acc[half][2], acc[half][3], interleaved + at * G);
      } else {
        for (std::uint32_t t = 0; t < rows_in_group; ++t) _mm512_storeu_ps(sums[t].data() + at, acc[half][t]);
      }
    }
  }
  for (; k < row_samples; ++k) {
    for (std::uint32_t t = 0; t < G; ++t) {
      float sum = 0.0f;
      if (t < rows_in_group) {
        for (std::uint32_t j = 0; j < windows[t].count; ++j) {
          sum += static_cast<float>(rows[windows[t].first + j - lo][k]) * weights[t][j];
        }
      }
      if constexpr (INTERLEAVED) {
        interleaved[k * G + t] = sum;
      } else if (t < rows_in_group) {
        sums[t][k] = sum;
      }
    }
  }
}

// The horizontal pass on interleaved rows: each target pixel one vector of PIXEL_FLOATS useful
// lanes. With ALL_TAPS every column runs columns.taps() taps (weight 0 past its window, over
// finite sums), so eight neighbouring pixels are filtered together and eight chains of additions
// are in flight at once; otherwise each pixel takes exactly its window.
template <int PIXEL_FLOATS, bool ALL_TAPS>
VANTEL_AVX512_FUNCTION void filter_pixels(const float* const* in, const ColumnWeights& columns,
                                          std::uint32_t target_width, float* const* out) {
  constexpr int TOGETHER = 8;
  const float* source = in[0];
  float* target = out[0];
  std::uint32_t x = 0;
  if constexpr (ALL_TAPS) {
    const auto count = static_cast<std::uint32_t>(columns.taps());
    for (; x + TOGETHER <= target_width; x += TOGETHER) {
      const float* weights[TOGETHER];
      const float* pixels[TOGETHER];
      __m512 acc[TOGETHER];
      for (int p = 0; p < TOGETHER; ++p) {
        weights[p] = columns.weights(x + p);
        pixels[p] = source + std::size_t{columns.window(x + p).first} * PIXEL_FLOATS;
        acc[p] = _mm512_setzero_ps();
      }
      for (std::uint32_t k = 0; k < count; ++k) {
        for (int p = 0; p < TOGETHER; ++p) {
          const __m512 samples = _mm512_loadu_ps(pixels[p] + std::size_t{k} * PIXEL_FLOATS);
          acc[p] = _mm512_add_ps(acc[p], _mm512_mul_ps(samples, _mm512_set1_ps(weights[p][k])));
        }
      }
      // In order, so that a three-channel pixel's four stray lanes are overwritten by the next.
      for (int p = 0; p < TOGETHER; ++p) _mm512_storeu_ps(target + std::size_t{x + p} * PIXEL_FLOATS, acc[p]);
    }
  }
  for (; x < target_width; ++x) {
    const SourceWindow window = columns.window(x);
    const float* weights = columns.weights(x);
    const float* pixels = source + std::size_t{window.first} * PIXEL_FLOATS;
    const std::uint32_t count = ALL_TAPS ? static_cast<std::uint32_t>(columns.taps()) : window.count;
    __m512 acc = _mm512_setzero_ps();
    for (std::uint32_t k = 0; k < count; ++k) {
      acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_loadu_ps(pixels + std::size_t{k} * PIXEL_FLOATS),
                                             _mm512_set1_ps(weights[k])));
    }
    _mm512_storeu_ps(target + std::size_t{x} * PIXEL_FLOATS, acc);
  }
}

VANTEL_AVX512_FUNCTION void interleave_wide(const float* const* rows, float* interleaved, std::size_t count) {
  std::size_t s = 0;
  for (; s + LANES <= count; s += LANES) {
    store_interleaved(_mm512_loadu_ps(rows[0] + s), _mm512_loadu_ps(rows[1] + s), _mm512_loadu_ps(rows[2] + s),
                      _mm512_loadu_ps(rows[3] + s), interleaved + s * ROW_GROUP);
  }
  for (; s < count; ++s) {
    for (std::size_t t = 0; t < ROW_GROUP; ++t) interleaved[s * ROW_GROUP + t] = rows[t][s];
  }
}

VANTEL_AVX512_FUNCTION void deinterleave_wide(const float* interleaved, float* const* rows, std::size_t count) {
  std::size_t s = 0;
  for (; s + LANES <= count; s += LANES) {
    __m512 row[4];
    load_interleaved(interleaved + s * ROW_GROUP, row);
    for (std::size_t t = 0; t < ROW_GROUP; ++t) _mm512_storeu_ps(rows[t] + s, row[t]);
  }
  for (; s < count; ++s) {
    for (std::size_t t = 0; t < ROW_GROUP; ++t) rows[t][s] = interleaved[s * ROW_GROUP + t];
  }
}

// Sixteen sums clamped to 0..limit and rounded to the nearest integer, halves away from zero; a
// NaN becomes 0 (clamp_and_round of resample_kernels.cpp).
VANTEL_AVX512_HELPER __m512i rounded(__m512 v, float limit) {
  v = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GT_OQ), v);  // below 0 or NaN: 0
  v = _mm512_min_ps(v, _mm512_set1_ps(limit));
  const __m512i whole = _mm512_cvttps_epi32(v);
  const __m512 fraction = _mm512_sub_ps(v, _mm512_cvtepi32_ps(whole));
  const __mmask16 up = _mm512_cmp_ps_mask(fraction, _mm512_set1_ps(0.5f), _CMP_GE_OQ);
  return _mm512_mask_add_epi32(whole, up, whole, _mm512_set1_epi32(1));
}

VANTEL_AVX512_HELPER void store_samples(__m512i values, std::uint8_t* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(values));
}

VANTEL_AVX512_HELPER void store_samples(__m512i values, std::uint16_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi32_epi16(values));
}

template <class T>
VANTEL_AVX512_FUNCTION void store_interleaved_rows_wide(const float* interleaved, T* const* rows,
                                                        std::uint32_t rows_in_group, std::size_t count) {
  constexpr float LIMIT = std::is_same_v<T, std::uint8_t> ? 255.0f : 65535.0f;
  std::size_t s = 0;
  for (; s + LANES <= count; s += LANES) {
    __m512 row[4];
    load_interleaved(interleaved + s * ROW_GROUP, row);
    for (std::uint32_t t = 0; t < rows_in_group; ++t) store_samples(rounded(row[t], LIMIT), rows[t] + s);
  }
  for (; s < count; ++s) {
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      const __m512i one = rounded(_mm512_set1_ps(interleaved[s * ROW_GROUP + t]), LIMIT);
      rows[t][s] = static_cast<T>(_mm_cvtsi128_si32(_mm512_castsi512_si128(one)));
    }
  }
}

}  // namespace

// The entry points are built for any processor and only call into the AVX-512 code.
template <class T>
void held_sums(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
               std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
               std::vector<float>* sums) {
  held_sums_wide<T, false>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums, nullptr);
}

template <class T>
void held_sums_interleaved(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
                           std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
                           float* interleaved) {
  held_sums_wide<T, true>(source, windows, weights, rows_in_group, lo, hi, row_samples, nullptr, interleaved);
}

template <class T>
void store_interleaved_rows(const float* interleaved, T* const* rows, std::uint32_t rows_in_group, std::size_t count) {
  store_interleaved_rows_wide<T>(interleaved, rows, rows_in_group, count);
}

template <int PIXEL_FLOATS>
StreamFilter choose_pixel_filter(bool finite_sums) {
  return finite_sums ? filter_pixels<PIXEL_FLOATS, true> : filter_pixels<PIXEL_FLOATS, false>;
}

void interleave_rows(const float* const* rows, float* interleaved, std::size_t count) {
  interleave_wide(rows, interleaved, count);
}

void deinterleave_rows(const float* interleaved, float* const* rows, std::size_t count) {
  deinterleave_wide(interleaved, rows, count);
}

template void held_sums<std::uint8_t>(const SourceRows&, const SourceWindow*, const std::vector<float>*,
                                      std::uint32_t, std::uint32_t, std::uint32_t, std::size_t,
                                      std::vector<float>*);
template void held_sums<std::uint16_t>(const SourceRows&, const SourceWindow*, const std::vector<float>*,
                                       std::uint32_t, std::uint32_t, std::uint32_t, std::size_t,
                                       std::vector<float>*);
template void held_sums<float>(const SourceRows&, const SourceWindow*, const std::vector<float>*, std::uint32_t,
                               std::uint32_t, std::uint32_t, std::size_t, std::vector<float>*);
template void held_sums_interleaved<std::uint8_t>(const SourceRows&, const SourceWindow*, const std::vector<float>*,
                                                  std::uint32_t, std::uint32_t, std::uint32_t, std::size_t, float*);
template void held_sums_interleaved<std::uint16_t>(const SourceRows&, const SourceWindow*,
                                                   const std::vector<float>*, std::uint32_t, std::uint32_t,
                                                   std::uint32_t, std::size_t, float*);
template void held_sums_interleaved<float>(const SourceRows&, const SourceWindow*, const std::vector<float>*,
                                           std::uint32_t, std::uint32_t, std::uint32_t, std::size_t, float*);
template void store_interleaved_rows<std::uint8_t>(const float*, std::uint8_t* const*, std::uint32_t, std::size_t);
template void store_interleaved_rows<std::uint16_t>(const float*, std::uint16_t* const*, std::uint32_t, std::size_t);
template StreamFilter choose_pixel_filter<12>(bool);
template StreamFilter choose_pixel_filter<16>(bool);

}  // namespace vantel::image::avx512

#endif
