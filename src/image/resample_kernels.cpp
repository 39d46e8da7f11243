#include "image/resample_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "image/resample_kernels_avx512.h"
#include "image/resample_row_runs.h"

namespace vantel::image {

namespace {

// Set by tests, so that the narrower paths are checked on processors that would take wider ones.
std::atomic<VectorWidth> widest_vectors{VectorWidth::avx512};

// Float samples are clamped to 0..1; a NaN of the source passes through unchanged.
inline float clamp_unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// One source row's contribution to a row of vertical sums: sums = 0 + samples * weight for the
// window's first row, sums += samples * weight for each following one. Adding to 0 keeps a
// product of -0 from leaving a -0 sum.
inline void start_sums(const float* samples, float weight, float* sums, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) sums[k] = 0.0f + samples[k] * weight;
}

inline void add_to_sums(const float* samples, float weight, float* sums, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) sums[k] += samples[k] * weight;
}

template <class T>
void convert_samples(const T* samples, float* out, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<float>(samples[k]);
}

// ---------------------------------------------------------------------------------------------
// The horizontal filter.

// Three and four channels fit one four-lane vector per pixel. Reading one: for three channels
// the fourth lane holds the next pixel's first sample (or zeroed padding) and is never used.
// Writing one: for three channels the fourth lane lands on the next pixel's first sample, which
// that pixel overwrites next, or on the padding after the row.
typedef float Lanes4 __attribute__((vector_size(16)));

inline Lanes4 load_lanes(const float* p) {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_lanes(float* p, Lanes4 v) { std::memcpy(p, &v, sizeof v); }

// The horizontal pass, over several streams of vertical sums at once: a stream holds one
// four-lane vector per source pixel, PIXEL_STRIDE floats apart. For three and four channels a
// stream is one row of the group and a vector is a pixel's channels; for one and two channels
// the rows of the group are interleaved so that a vector holds one channel of four rows. Each
// weight is loaded once for all streams, and each lane adds its own window in source order.
//
// TAPS, when not 0, makes every column run the widest window's number of taps, the ones past its
// window with weight 0 over finite sums (or the zeroed padding after the row). Such a tap adds a
// zero product to a sum that is never -0, which leaves the sum unchanged, so only finite sums (8-
// and 16-bit sources) take this path. A positive TAPS is that number known when compiling, which
// lets the loop unroll; WIDEST_TAPS takes it from the weights at run time. Either way all columns
// run the same taps, so two neighbouring target pixels are filtered together: each sum is still
// one chain of dependent additions in source order, and twice as many independent chains in
// flight keep the adder busy instead of waiting on the previous addition.
constexpr int WIDEST_TAPS = -1;

template <int STREAMS, int PIXEL_STRIDE, int TAPS>
__attribute__((always_inline)) inline void filter_streams_body(const float* const* in, const ColumnWeights& columns,
                                                               std::uint32_t target_width, float* const* out) {
  std::uint32_t x = 0;
  if constexpr (TAPS != 0) {
    const std::uint32_t count = TAPS > 0 ? std::uint32_t(TAPS) : std::uint32_t(columns.taps());
    for (; x + 2 <= target_width; x += 2) {
      const float* weights[2] = {columns.weights(x), columns.weights(x + 1)};
      const std::size_t offset[2] = {std::size_t{columns.window(x).first} * PIXEL_STRIDE,
                                     std::size_t{columns.window(x + 1).first} * PIXEL_STRIDE};
      Lanes4 acc[2][STREAMS];
      for (int p = 0; p < 2; ++p) {
        for (int s = 0; s < STREAMS; ++s) acc[p][s] = Lanes4{0.0f, 0.0f, 0.0f, 0.0f};
      }
      for (std::uint32_t k = 0; k < count; ++k) {
        for (int p = 0; p < 2; ++p) {
          const float w = weights[p][k];
          const Lanes4 weight = {w, w, w, w};
          const std::size_t at = offset[p] + std::size_t{k} * PIXEL_STRIDE;
          for (int s = 0; s < STREAMS; ++s) acc[p][s] += load_lanes(in[s] + at) * weight;
        }
      }
      // In order, so that a three-channel pixel's stray fourth lane is overwritten by the next.
      for (int p = 0; p < 2; ++p) {
        for (int s = 0; s < STREAMS; ++s) store_lanes(out[s] + std::size_t{x + p} * PIXEL_STRIDE, acc[p][s]);
      }
    }
  }
  for (; x < target_width; ++x) {
    const SourceWindow window = columns.window(x);
    const float* weights = columns.weights(x);
    const std::size_t offset = std::size_t{window.first} * PIXEL_STRIDE;
    const std::uint32_t count = TAPS > 0 ? std::uint32_t(TAPS) : TAPS < 0 ? std::uint32_t(columns.taps()) : window.count;
    Lanes4 acc[STREAMS];
    for (int s = 0; s < STREAMS; ++s) acc[s] = Lanes4{0.0f, 0.0f, 0.0f, 0.0f};
    for (std::uint32_t k = 0; k < count; ++k) {
      const float w = weights[k];
      const Lanes4 weight = {w, w, w, w};
      const std::size_t at = offset + std::size_t{k} * PIXEL_STRIDE;
      for (int s = 0; s < STREAMS; ++s) acc[s] += load_lanes(in[s] + at) * weight;
    }
    for (int s = 0; s < STREAMS; ++s) store_lanes(out[s] + std::size_t{x} * PIXEL_STRIDE, acc[s]);
  }
}

template <int STREAMS, int PIXEL_STRIDE, int TAPS>
void filter_streams(const float* const* in, const ColumnWeights& columns, std::uint32_t target_width,
                    float* const* out) {
  filter_streams_body<STREAMS, PIXEL_STRIDE, TAPS>(in, columns, target_width, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same pass in AVX encoding, for processors that have it: a weight is broadcast straight
// from memory and unaligned sums feed the multiply directly. The lanes are still four wide and
// FMA stays off, so every sum takes the same operations.
#define VANTEL_AVX_FILTER 1
template <int STREAMS, int PIXEL_STRIDE, int TAPS>
__attribute__((target("avx"))) void filter_streams_avx(const float* const* in, const ColumnWeights& columns,
                                                       std::uint32_t target_width, float* const* out) {
  filter_streams_body<STREAMS, PIXEL_STRIDE, TAPS>(in, columns, target_width, out);
}
#endif

// Windows of up to this many taps get a pass unrolled for their exact width; an enlargement
// has at most 7.
constexpr std::size_t MAX_FIXED_TAPS = 8;

template <int STREAMS, int PIXEL_STRIDE, std::size_t... FIXED>
StreamFilter choose_stream_filter(std::size_t taps, bool finite_sums, VectorWidth vectors,
                                  std::index_sequence<FIXED...>) {
#if VANTEL_AVX_FILTER
  if (vectors != VectorWidth::plain) {
    if (!finite_sums) return filter_streams_avx<STREAMS, PIXEL_STRIDE, 0>;
    StreamFilter chosen = filter_streams_avx<STREAMS, PIXEL_STRIDE, WIDEST_TAPS>;
    ((taps == FIXED + 1 ? (chosen = filter_streams_avx<STREAMS, PIXEL_STRIDE, int(FIXED + 1)>, 0) : 0), ...);
    return chosen;
  }
#endif
  if (!finite_sums) return filter_streams<STREAMS, PIXEL_STRIDE, 0>;
  StreamFilter chosen = filter_streams<STREAMS, PIXEL_STRIDE, WIDEST_TAPS>;
  ((taps == FIXED + 1 ? (chosen = filter_streams<STREAMS, PIXEL_STRIDE, int(FIXED + 1)>, 0) : 0), ...);
  (void)vectors;
  return chosen;
}

// ---------------------------------------------------------------------------------------------
// Rounding into target samples.

typedef std::int32_t Ints4 __attribute__((vector_size(16)));

// Clamps four sums to 0..limit and rounds them to the nearest integer, halves away from zero; a
// NaN, which only a zero weight sum could produce, becomes 0. Within 0..65535 the integer part
// and the fraction are exact, so this equals std::round.
inline Ints4 clamp_and_round(Lanes4 v, float limit) {
  const Lanes4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Lanes4 top = {limit, limit, limit, limit};
  v = v > zero ? v : zero;
  v = v < top ? v : top;
  const Ints4 whole = __builtin_convertvector(v, Ints4);
  const Lanes4 fraction = v - __builtin_convertvector(whole, Lanes4);
  const Lanes4 half = {0.5f, 0.5f, 0.5f, 0.5f};
  return whole - (fraction >= half);  // a true comparison is -1 in every lane
}

template <class T>
void store_rounded_tail(const float* sums, T* out, std::size_t count, float limit) {
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const Ints4 rounded = clamp_and_round(load_lanes(sums + k), limit);
    for (int lane = 0; lane < 4; ++lane) out[k + lane] = static_cast<T>(rounded[lane]);
  }
  for (; k < count; ++k) {
    const Lanes4 one = {sums[k], 0.0f, 0.0f, 0.0f};
    out[k] = static_cast<T>(clamp_and_round(one, limit)[0]);
  }
}

// Whole vectors of results are packed and stored at once: a result row goes to fresh memory,
// and one wide store in place of sixteen narrow ones keeps the store queue from stalling on it.
// The rounded values already lie within 0..limit, so the saturating packs change none of them.
inline void store_rounded(const float* sums, std::uint8_t* out, std::size_t count, float limit) {
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= count; k += 16) {
    const __m128i a = __m128i(clamp_and_round(load_lanes(sums + k), limit));
    const __m128i b = __m128i(clamp_and_round(load_lanes(sums + k + 4), limit));
    const __m128i c = __m128i(clamp_and_round(load_lanes(sums + k + 8), limit));
    const __m128i d = __m128i(clamp_and_round(load_lanes(sums + k + 12), limit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
#endif
  store_rounded_tail(sums + k, out + k, count - k, limit);
}

inline void store_rounded(const float* sums, std::uint16_t* out, std::size_t count, float limit) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // SSE2 packs only to signed 16 bits: shift 0..65535 down by 32768, pack, and flip the top bit
  // back.
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i top_bit = _mm_set1_epi16(std::int16_t(-32768));
  for (; k + 8 <= count; k += 8) {
    const __m128i a = _mm_sub_epi32(__m128i(clamp_and_round(load_lanes(sums + k), limit)), bias);
    const __m128i b = _mm_sub_epi32(__m128i(clamp_and_round(load_lanes(sums + k + 4), limit)), bias);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_xor_si128(_mm_packs_epi32(a, b), top_bit));
  }
#endif
  store_rounded_tail(sums + k, out + k, count - k, limit);
}

// The plain store of a row: clamped and rounded four samples at a time, apart from the
// filtering.
inline void store_plain_row(const float* sums, std::uint8_t* out, std::size_t count) {
  store_rounded(sums, out, count, 255.0f);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The store of an 8-bit row in AVX2 encoding: the same clamp and rounding as clamp_and_round,
// eight sums per register, 32 results packed and stored at once. The packs work within each
// 128-bit half, so a final permute puts the results back in order.
#define VANTEL_AVX_VERTICAL 1
__attribute__((target("avx2"), always_inline)) inline __m256i rounded_eight(const float* p) {
  __m256 v = _mm256_loadu_ps(p);
  v = _mm256_and_ps(v, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));  // below 0 or NaN: 0
  v = _mm256_min_ps(v, _mm256_set1_ps(255.0f));
  const __m256i whole = _mm256_cvttps_epi32(v);
  const __m256 fraction = _mm256_sub_ps(v, _mm256_cvtepi32_ps(whole));
  return _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
}

__attribute__((target("avx2"))) void store_row_avx2(const float* sums, std::uint8_t* out, std::size_t count) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::size_t k = 0;
  for (; k + 32 <= count; k += 32) {
    const __m256i ab = _mm256_packs_epi32(rounded_eight(sums + k), rounded_eight(sums + k + 8));
    const __m256i cd = _mm256_packs_epi32(rounded_eight(sums + k + 16), rounded_eight(sums + k + 24));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), packed);
  }
  store_plain_row(sums + k, out + k, count - k);
}
#endif

// ---------------------------------------------------------------------------------------------
// The vertical sums.

// Samples per piece of a source row converted at a time: small enough to stay in L1.
constexpr std::size_t CONVERT_CHUNK = 512;

// The floats of converted source samples that the pass holding a group's rows (at most
// MAX_HELD_ROWS) keeps at a time: 16 KiB, which leaves L1 room for the rows of sums. A piece of a
// row is a whole number of blocks, at least one.
constexpr std::size_t HELD_FLOATS = 4096;
constexpr std::size_t HELD_BLOCK = 64;

typedef float Lanes8 __attribute__((vector_size(32)));

// Eight floats read from or written to unaligned memory. The vector goes by reference: passed by
// value, a 32-byte vector travels in a register in AVX code and on the stack in plain code, so
// its calling convention would depend on the processor each caller was built for.
__attribute__((always_inline)) inline void load_lanes8(const float* p, Lanes8& v) { std::memcpy(&v, p, sizeof v); }

__attribute__((always_inline)) inline void store_lanes8(float* p, const Lanes8& v) { std::memcpy(p, &v, sizeof v); }

// sums[k] = 0 + rows[0][k] * weights[0], then + rows[tap][k] * weights[tap] for each following
// tap in order: the same operations as start_sums and add_to_sums, one sum at a time. Four
// eight-lane sums (each two four-lane halves in the plain build) are kept in registers at once,
// enough independent additions to hide their latency.
inline void weighted_sums(const float* const* rows, const float* weights, std::uint32_t taps, float* sums,
                          std::size_t count) {
  constexpr int VECTORS = 4;
  constexpr std::size_t BLOCK = std::size_t{VECTORS} * 8;
  const Lanes8 zero = {};
  std::size_t k = 0;
  for (; k + BLOCK <= count; k += BLOCK) {
    const float w0 = weights[0];
    const Lanes8 first_weight = zero + w0;
    Lanes8 acc[VECTORS];
    for (int v = 0; v < VECTORS; ++v) {
      Lanes8 samples;
      load_lanes8(rows[0] + k + v * 8, samples);
      acc[v] = zero + samples * first_weight;
    }
    for (std::uint32_t tap = 1; tap < taps; ++tap) {
      const Lanes8 weight = zero + weights[tap];
      const float* row = rows[tap] + k;
      for (int v = 0; v < VECTORS; ++v) {
        Lanes8 samples;
        load_lanes8(row + v * 8, samples);
        acc[v] += samples * weight;
      }
    }
    // Each sum is copied out before its store: the address of an element of acc would keep the
    // whole array in memory instead of in registers.
    for (int v = 0; v < VECTORS; ++v) {
      const Lanes8 sum = acc[v];
      store_lanes8(sums + k + v * 8, sum);
    }
  }
  for (; k + 8 <= count; k += 8) {
    Lanes8 samples;
    load_lanes8(rows[0] + k, samples);
    Lanes8 acc = zero + samples * (zero + weights[0]);
    for (std::uint32_t tap = 1; tap < taps; ++tap) {
      load_lanes8(rows[tap] + k, samples);
      acc += samples * (zero + weights[tap]);
    }
    store_lanes8(sums + k, acc);
  }
  for (; k < count; ++k) {
    float sum = 0.0f + rows[0][k] * weights[0];
    for (std::uint32_t tap = 1; tap < taps; ++tap) sum += rows[tap][k] * weights[tap];
    sums[k] = sum;
  }
}

// The vertical sums of a group whose source rows lo .. hi - 1 are at most MAX_HELD_ROWS: the
// rows are converted to float a piece at a time, each piece once for all the group's target
// rows, and each sum takes all its taps in one go, kept in a register, instead of a pass over
// the row of sums per tap.
template <class T>
void held_sums(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
               std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
               std::vector<float>* sums) {
  alignas(64) float converted[HELD_FLOATS];
  const float* values[MAX_HELD_ROWS];
  const std::size_t chunk = std::max(HELD_BLOCK, HELD_FLOATS / (hi - lo) / HELD_BLOCK * HELD_BLOCK);
  for (std::size_t start = 0; start < row_samples; start += chunk) {
    const std::size_t count = std::min(chunk, row_samples - start);
    for (std::uint32_t j = lo; j < hi; ++j) {
      const T* samples = reinterpret_cast<const T*>(source.row(j)) + start;
      if constexpr (std::is_same_v<T, float>) {
        values[j - lo] = samples;
      } else {
        float* out = converted + std::size_t{j - lo} * chunk;
        convert_samples(samples, out, count);
        values[j - lo] = out;
      }
    }
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      weighted_sums(values + (windows[t].first - lo), weights[t].data(), windows[t].count, sums[t].data() + start,
                    count);
    }
  }
}

#if VANTEL_AVX_VERTICAL
// The vertical sums of a group whose span is at most MAX_HELD_ROWS in AVX2 encoding, straight from
// the source rows: each vector of eight samples is read and widened once and added to the sums of
// every target row of its run (image/resample_row_runs.h), two vectors at a time, up to eight
// chains of additions in flight. Each sum starts from 0 and adds exactly its window's products in
// source order; FMA is not part of the target, so each takes a separate multiply and add.
__attribute__((target("avx2"), always_inline)) inline void widen8(const std::uint8_t* p, Lanes8& v) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  v = Lanes8(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
}

__attribute__((target("avx2"), always_inline)) inline void widen8(const std::uint16_t* p, Lanes8& v) {
  const __m128i shorts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  v = Lanes8(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(shorts)));
}

__attribute__((target("avx2"), always_inline)) inline void widen8(const float* p, Lanes8& v) { load_lanes8(p, v); }

template <unsigned TARGETS, class T>
__attribute__((target("avx2"), always_inline)) inline void add_run_avx2(const RowRun& run, const T* const* rows,
                                                                        const GroupRuns& group, std::size_t k,
                                                                        Lanes8 (&acc)[2][ROW_GROUP]) {
  for (std::uint32_t j = run.first; j < run.end; ++j) {
    Lanes8 first, second;
    widen8(rows[j] + k, first);
    widen8(rows[j] + k + 8, second);
    for (std::uint32_t t = 0; t < ROW_GROUP; ++t) {
      if (!((TARGETS == 0 ? run.targets : TARGETS) & (1u << t))) continue;
      const float w = group.weights[j][t];
      const Lanes8 weight = {w, w, w, w, w, w, w, w};
      acc[0][t] += first * weight;
      acc[1][t] += second * weight;
    }
  }
}

template <class T>
__attribute__((target("avx2"))) void held_sums_avx2(const SourceRows& source, const SourceWindow* windows,
                                                    const std::vector<float>* weights,
                                                    std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi,
                                                    std::size_t row_samples, std::vector<float>* sums) {
  GroupRuns group;
  find_row_runs(windows, weights, rows_in_group, lo, hi, group);
  const T* rows[MAX_HELD_ROWS];
  for (std::uint32_t j = 0; j < hi - lo; ++j) rows[j] = reinterpret_cast<const T*>(source.row(lo + j));
  std::size_t k = 0;
  for (; k + 16 <= row_samples; k += 16) {
    const Lanes8 zero = {};
    Lanes8 acc[2][ROW_GROUP];
    for (std::uint32_t t = 0; t < ROW_GROUP; ++t) acc[0][t] = acc[1][t] = zero;
    for (std::uint32_t r = 0; r < group.count; ++r) {
      const RowRun& run = group.runs[r];
      switch (run.targets) {
        case 0b0001: add_run_avx2<0b0001>(run, rows, group, k, acc); break;
        case 0b0011: add_run_avx2<0b0011>(run, rows, group, k, acc); break;
        case 0b0111: add_run_avx2<0b0111>(run, rows, group, k, acc); break;
        case 0b1111: add_run_avx2<0b1111>(run, rows, group, k, acc); break;
        case 0b0010: add_run_avx2<0b0010>(run, rows, group, k, acc); break;
        case 0b0110: add_run_avx2<0b0110>(run, rows, group, k, acc); break;
        case 0b1110: add_run_avx2<0b1110>(run, rows, group, k, acc); break;
        case 0b0100: add_run_avx2<0b0100>(run, rows, group, k, acc); break;
        case 0b1100: add_run_avx2<0b1100>(run, rows, group, k, acc); break;
        case 0b1000: add_run_avx2<0b1000>(run, rows, group, k, acc); break;
        default: add_run_avx2<0>(run, rows, group, k, acc); break;  // any other set, read at run time
      }
    }
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      const Lanes8 first = acc[0][t], second = acc[1][t];
      store_lanes8(sums[t].data() + k, first);
      store_lanes8(sums[t].data() + k + 8, second);
    }
  }
  for (; k < row_samples; ++k) {
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      float sum = 0.0f;
      for (std::uint32_t j = 0; j < windows[t].count; ++j) {
        sum += static_cast<float>(rows[windows[t].first + j - lo][k]) * weights[t][j];
      }
      sums[t][k] = sum;
    }
  }
}
#endif

}  // namespace

void limit_vector_width(VectorWidth widest) { widest_vectors.store(widest, std::memory_order_relaxed); }

VectorWidth allowed_vector_width() {
  const VectorWidth limit = widest_vectors.load(std::memory_order_relaxed);
#if VANTEL_AVX512_KERNELS
  if (limit >= VectorWidth::avx512 && __builtin_cpu_supports("avx512f")) return VectorWidth::avx512;
#endif
#if VANTEL_AVX_VERTICAL
  if (limit >= VectorWidth::avx2 && __builtin_cpu_supports("avx2")) return VectorWidth::avx2;
#endif
  (void)limit;
  return VectorWidth::plain;
}

template <class T>
void sum_source_rows(const SourceRows& source, const SourceWindow* windows, const std::vector<float>* weights,
                     std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
                     VectorWidth vectors, std::vector<float>* sums) {
  if (hi - lo <= MAX_HELD_ROWS) {
#if VANTEL_AVX512_KERNELS
    if (vectors == VectorWidth::avx512) {
      return avx512::held_sums<T>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums);
    }
#endif
#if VANTEL_AVX_VERTICAL
    if (vectors != VectorWidth::plain) {
      return held_sums_avx2<T>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums);
    }
#endif
    (void)vectors;
    return held_sums<T>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums);
  }

  // Too many rows to hold: a piece of one source row at a time, added to every sum whose window
  // takes it.
  float converted[CONVERT_CHUNK];
  for (std::size_t start = 0; start < row_samples; start += CONVERT_CHUNK) {
    const std::size_t count = std::min(CONVERT_CHUNK, row_samples - start);
    for (std::uint32_t j = lo; j < hi; ++j) {
      const T* samples = reinterpret_cast<const T*>(source.row(j)) + start;
      const float* values = converted;
      if constexpr (std::is_same_v<T, float>) {
        values = samples;
      } else {
        convert_samples(samples, converted, count);
      }
      for (std::uint32_t t = 0; t < rows_in_group; ++t) {
        if (j < windows[t].first || j - windows[t].first >= windows[t].count) continue;
        const std::uint32_t tap = j - windows[t].first;
        if (tap == 0) {
          start_sums(values, weights[t][tap], sums[t].data() + start, count);
        } else {
          add_to_sums(values, weights[t][tap], sums[t].data() + start, count);
        }
      }
    }
  }
}

template <class T>
bool sum_source_rows_interleaved(const SourceRows& source, const SourceWindow* windows,
                                 const std::vector<float>* weights, std::uint32_t rows_in_group, std::uint32_t lo,
                                 std::uint32_t hi, std::size_t row_samples, VectorWidth vectors, float* interleaved) {
#if VANTEL_AVX512_KERNELS
  if (vectors == VectorWidth::avx512 && hi - lo <= MAX_HELD_ROWS) {
    avx512::held_sums_interleaved<T>(source, windows, weights, rows_in_group, lo, hi, row_samples, interleaved);
    return true;
  }
#endif
  (void)source, (void)windows, (void)weights, (void)rows_in_group, (void)lo, (void)hi, (void)row_samples;
  (void)vectors, (void)interleaved;
  return false;
}

template <class T>
bool store_interleaved_rows(const float* interleaved, T* const* rows, std::uint32_t rows_in_group, std::size_t count,
                            VectorWidth vectors) {
#if VANTEL_AVX512_KERNELS
  if (vectors == VectorWidth::avx512) {
    avx512::store_interleaved_rows<T>(interleaved, rows, rows_in_group, count);
    return true;
  }
#endif
  (void)interleaved, (void)rows, (void)rows_in_group, (void)count, (void)vectors;
  return false;
}

template <int STREAMS, int PIXEL_STRIDE>
StreamFilter choose_stream_filter(std::size_t taps, bool finite_sums, VectorWidth vectors) {
  return choose_stream_filter<STREAMS, PIXEL_STRIDE>(taps, finite_sums, vectors,
                                                     std::make_index_sequence<MAX_FIXED_TAPS>{});
}

bool filters_wide_pixels(VectorWidth vectors) { return VANTEL_AVX512_KERNELS && vectors == VectorWidth::avx512; }

template <int CHANNELS>
StreamFilter choose_wide_pixel_filter(bool finite_sums) {
#if VANTEL_AVX512_KERNELS
  return avx512::choose_pixel_filter<CHANNELS * int(ROW_GROUP)>(finite_sums);
#else
  (void)taps;
  (void)finite_sums;
  return nullptr;
#endif
}

void interleave_rows(const float* const* rows, float* interleaved, std::size_t count, VectorWidth vectors) {
#if VANTEL_AVX512_KERNELS
  if (vectors == VectorWidth::avx512) return avx512::interleave_rows(rows, interleaved, count);
#endif
  (void)vectors;
  for (std::size_t s = 0; s < count; ++s) {
    for (std::size_t t = 0; t < 4; ++t) interleaved[s * 4 + t] = rows[t][s];
  }
}

void deinterleave_rows(const float* interleaved, float* const* rows, std::size_t count, VectorWidth vectors) {
#if VANTEL_AVX512_KERNELS
  if (vectors == VectorWidth::avx512) return avx512::deinterleave_rows(interleaved, rows, count);
#endif
  (void)vectors;
  for (std::size_t s = 0; s < count; ++s) {
    for (std::size_t t = 0; t < 4; ++t) rows[t][s] = interleaved[s * 4 + t];
  }
}

void store_row(const float* sums, std::uint8_t* out, std::size_t count, VectorWidth vectors) {
#if VANTEL_AVX_VERTICAL
  if (vectors != VectorWidth::plain) return store_row_avx2(sums, out, count);
#endif
  (void)vectors;
  store_plain_row(sums, out, count);
}

void store_row(const float* sums, std::uint16_t* out, std::size_t count, VectorWidth /*no wider form*/) {
  store_rounded(sums, out, count, 65535.0f);
}

void store_row(const float* sums, float* out, std::size_t count, VectorWidth /*no wider form*/) {
  for (std::size_t k = 0; k < count; ++k) out[k] = clamp_unit(sums[k]);
}

template void sum_source_rows<std::uint8_t>(const SourceRows&, const SourceWindow*, const std::vector<float>*,
                                            std::uint32_t, std::uint32_t, std::uint32_t, std::size_t,
                                            VectorWidth, std::vector<float>*);
template void sum_source_rows<std::uint16_t>(const SourceRows&, const SourceWindow*, const std::vector<float>*,
                                             std::uint32_t, std::uint32_t, std::uint32_t, std::size_t,
                                             VectorWidth, std::vector<float>*);
template void sum_source_rows<float>(const SourceRows&, const SourceWindow*, const std::vector<float>*, std::uint32_t,
                                     std::uint32_t, std::uint32_t, std::size_t, VectorWidth, std::vector<float>*);
template bool sum_source_rows_interleaved<std::uint8_t>(const SourceRows&, const SourceWindow*,
                                                        const std::vector<float>*, std::uint32_t, std::uint32_t,
                                                        std::uint32_t, std::size_t, VectorWidth, float*);
template bool sum_source_rows_interleaved<std::uint16_t>(const SourceRows&, const SourceWindow*,
                                                         const std::vector<float>*, std::uint32_t, std::uint32_t,
                                                         std::uint32_t, std::size_t, VectorWidth, float*);
template bool sum_source_rows_interleaved<float>(const SourceRows&, const SourceWindow*, const std::vector<float>*,
                                                 std::uint32_t, std::uint32_t, std::uint32_t, std::size_t,
                                                 VectorWidth, float*);
template bool store_interleaved_rows<std::uint8_t>(const float*, std::uint8_t* const*, std::uint32_t, std::size_t,
                                                   VectorWidth);
template bool store_interleaved_rows<std::uint16_t>(const float*, std::uint16_t* const*, std::uint32_t, std::size_t,
                                                    VectorWidth);
template StreamFilter choose_stream_filter<1, 4>(std::size_t, bool, VectorWidth);
template StreamFilter choose_stream_filter<2, 8>(std::size_t, bool, VectorWidth);
template StreamFilter choose_stream_filter<4, 3>(std::size_t, bool, VectorWidth);
template StreamFilter choose_stream_filter<4, 4>(std::size_t, bool, VectorWidth);
template StreamFilter choose_wide_pixel_filter<3>(bool);
template StreamFilter choose_wide_pixel_filter<4>(bool);

}  // namespace vantel::image
