#include "image/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// Precision. Everything of a pass is 32-bit float, as the arithmetic is defined: the sizes n and
// m and the indices i and j are converted to float (rounding to nearest once they pass 2^24);
// r = n / m, s = max(r, 1), support = 3 * s, c = (i + 0.5) * r, the kernel argument
// (j - (c - 0.5)) / s with c - 0.5 taken once per target index, the kernel itself (sinf), the
// weights, their sum in source order and each weight divided by that sum. Sample sums start at
// 0 and add sample * weight in source order, one rounding for the product and one for the sum:
// the build turns fused multiply-add contraction off, which would round differently.
// Vectorising across channels or pixels keeps each sum's own order, so results do not depend on
// how wide the machine's vectors are.

namespace vantel::image {

namespace {

// Set by tests, so that the plain paths are checked on processors that would take the AVX ones.
std::atomic<bool> plain_vectors_only{false};

bool may_use(bool processor_has_it) {
  return processor_has_it && !plain_vectors_only.load(std::memory_order_relaxed);
}

constexpr float PI_F = 3.14159265358979323846f;
constexpr float LANCZOS_LOBES = 3.0f;
constexpr std::uint64_t SIDE_MAX = std::numeric_limits<std::uint32_t>::max();

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float a = x * PI_F;
  return std::sin(a) / a;
}

float lanczos3(float x) {
  if (!(std::fabs(x) < LANCZOS_LOBES)) return 0.0f;
  return sinc(x) * sinc(x / LANCZOS_LOBES);
}

// The source samples that one target sample is made of: indices first .. first + count - 1.
struct Window {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// The geometry of one pass along an axis, from n source samples to m target samples (both > 0).
class AxisSampling {
 public:
  AxisSampling(std::uint32_t source_count, std::uint32_t target_count)
      : source_count_(source_count),
        ratio_(static_cast<float>(source_count) / static_cast<float>(target_count)),
        scale_(std::max(ratio_, 1.0f)),
        support_(LANCZOS_LOBES * scale_) {}

  Window window(std::uint32_t target_index) const {
    const float centre = centre_of(target_index);
    const std::int64_t last_index = std::int64_t{source_count_} - 1;
    const std::int64_t first =
        std::clamp(static_cast<std::int64_t>(std::floor(centre - support_)), std::int64_t{0}, last_index);
    std::int64_t end = std::min(static_cast<std::int64_t>(std::ceil(centre + support_)),
                                std::int64_t{source_count_});
    end = std::max(end, first + 1);
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)};
  }

  // Writes the normalised weights of the window of target_index into weights[0 .. count).
  void weights(std::uint32_t target_index, Window window, float* weights) const {
    const float edge_centre = centre_of(target_index) - 0.5f;
    float sum = 0.0f;
    for (std::uint32_t k = 0; k < window.count; ++k) {
      const float j = static_cast<float>(window.first + k);
      weights[k] = lanczos3((j - edge_centre) / scale_);
      sum += weights[k];
    }
    for (std::uint32_t k = 0; k < window.count; ++k) weights[k] /= sum;
  }

 private:
  float centre_of(std::uint32_t target_index) const {
    return (static_cast<float>(target_index) + 0.5f) * ratio_;
  }

  std::uint32_t source_count_;
  float ratio_;
  float scale_;
  float support_;
};

// Multiplies two sizes, throwing std::bad_alloc when the product does not fit in size_t: such a
// buffer could never be allocated, and a wrapped size would be far too small.
std::size_t checked_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) throw std::bad_alloc();
  return product;
}

// The windows and weights of every target column, computed once and used for every row.
class ColumnWeights {
 public:
  ColumnWeights(std::uint32_t source_width, std::uint32_t target_width) {
    const AxisSampling axis(source_width, target_width);
    windows_.resize(target_width);
    for (std::uint32_t x = 0; x < target_width; ++x) {
      windows_[x] = axis.window(x);
      stride_ = std::max<std::size_t>(stride_, windows_[x].count);
    }
    weights_.resize(checked_product(stride_, target_width));
    for (std::uint32_t x = 0; x < target_width; ++x) {
      axis.weights(x, windows_[x], weights_.data() + std::size_t{x} * stride_);
    }
  }

  Window window(std::uint32_t x) const { return windows_[x]; }
  const float* weights(std::uint32_t x) const { return weights_.data() + std::size_t{x} * stride_; }
  // The widest window. Every column's weights are followed by zeros up to this many.
  std::size_t taps() const { return stride_; }

 private:
  std::vector<Window> windows_;
  std::vector<float> weights_;
  std::size_t stride_ = 0;
};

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

// Room after a row of floats for the fourth lane of its last pixel.
constexpr std::size_t LANE_PADDING = 1;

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
    const Window window = columns.window(x);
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

using StreamFilter = void (*)(const float* const*, const ColumnWeights&, std::uint32_t, float* const*);

// Windows of up to this many taps get a pass unrolled for their exact width; an enlargement
// has at most 7.
constexpr std::size_t MAX_FIXED_TAPS = 8;

template <int STREAMS, int PIXEL_STRIDE, std::size_t... FIXED>
StreamFilter choose_stream_filter(std::size_t taps, bool finite_sums, std::index_sequence<FIXED...>) {
#if VANTEL_AVX_FILTER
  if (may_use(__builtin_cpu_supports("avx"))) {
    if (!finite_sums) return filter_streams_avx<STREAMS, PIXEL_STRIDE, 0>;
    StreamFilter chosen = filter_streams_avx<STREAMS, PIXEL_STRIDE, WIDEST_TAPS>;
    ((taps == FIXED + 1 ? (chosen = filter_streams_avx<STREAMS, PIXEL_STRIDE, int(FIXED + 1)>, 0) : 0), ...);
    return chosen;
  }
#endif
  if (!finite_sums) return filter_streams<STREAMS, PIXEL_STRIDE, 0>;
  StreamFilter chosen = filter_streams<STREAMS, PIXEL_STRIDE, WIDEST_TAPS>;
  ((taps == FIXED + 1 ? (chosen = filter_streams<STREAMS, PIXEL_STRIDE, int(FIXED + 1)>, 0) : 0), ...);
  return chosen;
}

template <int STREAMS, int PIXEL_STRIDE>
StreamFilter choose_stream_filter(std::size_t taps, bool finite_sums) {
  return choose_stream_filter<STREAMS, PIXEL_STRIDE>(taps, finite_sums, std::make_index_sequence<MAX_FIXED_TAPS>{});
}

// Moves between four rows of samples and the interleaved form, in which sample s of row t is at
// s * 4 + t.
inline void interleave_rows(const float* const* rows, float* interleaved, std::size_t count) {
  for (std::size_t s = 0; s < count; ++s) {
    for (std::size_t t = 0; t < 4; ++t) interleaved[s * 4 + t] = rows[t][s];
  }
}

inline void deinterleave_rows(const float* interleaved, float* const* rows, std::size_t count) {
  for (std::size_t s = 0; s < count; ++s) {
    for (std::size_t t = 0; t < 4; ++t) rows[t][s] = interleaved[s * 4 + t];
  }
}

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

// Clamps and rounds a row of target sums into the target's samples; kept apart from the
// filtering so that it runs four samples at a time.
inline void store_row(const float* sums, std::uint8_t* out, std::size_t count) {
  store_rounded(sums, out, count, 255.0f);
}

inline void store_row(const float* sums, std::uint16_t* out, std::size_t count) {
  store_rounded(sums, out, count, 65535.0f);
}

inline void store_row(const float* sums, float* out, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) out[k] = clamp_unit(sums[k]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// store_row for 8-bit samples in AVX2 encoding: the same clamp and rounding as clamp_and_round,
// eight sums per register, 32 results packed and stored at once. The packs work within each
// 128-bit half, so a final permute puts the results back in order.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // inlined only into AVX2 code, see load_lanes8
__attribute__((target("avx2"), always_inline)) inline __m256i rounded_eight(const float* p) {
  __m256 v = _mm256_loadu_ps(p);
  v = _mm256_and_ps(v, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));  // below 0 or NaN: 0
  v = _mm256_min_ps(v, _mm256_set1_ps(255.0f));
  const __m256i whole = _mm256_cvttps_epi32(v);
  const __m256 fraction = _mm256_sub_ps(v, _mm256_cvtepi32_ps(whole));
  return _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
}
#pragma GCC diagnostic pop

__attribute__((target("avx2"))) void store_row_avx2(const float* sums, std::uint8_t* out, std::size_t count) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::size_t k = 0;
  for (; k + 32 <= count; k += 32) {
    const __m256i ab = _mm256_packs_epi32(rounded_eight(sums + k), rounded_eight(sums + k + 8));
    const __m256i cd = _mm256_packs_epi32(rounded_eight(sums + k + 16), rounded_eight(sums + k + 24));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), packed);
  }
  store_row(sums + k, out + k, count - k);
}
#endif

// Target rows whose vertical sums are built together. Neighbouring rows share most source
// rows, and each shared source row is converted to float once for all of them.
constexpr std::uint32_t ROW_GROUP = 4;
// Samples per piece of a source row converted at a time: small enough to stay in L1.
constexpr std::size_t CONVERT_CHUNK = 512;

// Source rows that a group may span and still take the pass that holds them all at once (an
// enlargement spans at most 10, a shrink by 2 about 20, one by 7 about 64), and the floats of
// converted source samples held at a time: 16 KiB, which leaves L1 room for the rows of sums.
// A piece of a row is a whole number of blocks, at least one.
constexpr std::uint32_t MAX_HELD_ROWS = 64;
constexpr std::size_t HELD_FLOATS = 4096;
constexpr std::size_t HELD_BLOCK = 64;

typedef float Lanes8 __attribute__((vector_size(32)));

// Everything that takes or returns an eight-lane vector is inlined, so no such vector is ever
// passed between functions built for different processors: the warning about that calling
// convention does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

__attribute__((always_inline)) inline Lanes8 load_lanes8(const float* p) {
  Lanes8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

__attribute__((always_inline)) inline void store_lanes8(float* p, Lanes8 v) { std::memcpy(p, &v, sizeof v); }

// sums[k] = 0 + rows[0][k] * weights[0], then + rows[tap][k] * weights[tap] for each following
// tap in order: the same operations as start_sums and add_to_sums, one sum at a time. VECTORS
// eight-lane sums are kept in registers at once, enough independent additions to hide their
// latency: the plain build splits each into two four-lane halves, the AVX build does not.
template <int VECTORS>
__attribute__((always_inline)) inline void weighted_sums(const float* const* rows, const float* weights,
                                                         std::uint32_t taps, float* sums, std::size_t count) {
  constexpr std::size_t BLOCK = std::size_t{VECTORS} * 8;
  const Lanes8 zero = {};
  std::size_t k = 0;
  for (; k + BLOCK <= count; k += BLOCK) {
    const float w0 = weights[0];
    const Lanes8 first_weight = zero + w0;
    Lanes8 acc[VECTORS];
    for (int v = 0; v < VECTORS; ++v) acc[v] = zero + load_lanes8(rows[0] + k + v * 8) * first_weight;
    for (std::uint32_t tap = 1; tap < taps; ++tap) {
      const Lanes8 weight = zero + weights[tap];
      const float* row = rows[tap] + k;
      for (int v = 0; v < VECTORS; ++v) acc[v] += load_lanes8(row + v * 8) * weight;
    }
    for (int v = 0; v < VECTORS; ++v) store_lanes8(sums + k + v * 8, acc[v]);
  }
  for (; k + 8 <= count; k += 8) {
    Lanes8 acc = zero + load_lanes8(rows[0] + k) * (zero + weights[0]);
    for (std::uint32_t tap = 1; tap < taps; ++tap) acc += load_lanes8(rows[tap] + k) * (zero + weights[tap]);
    store_lanes8(sums + k, acc);
  }
  for (; k < count; ++k) {
    float sum = 0.0f + rows[0][k] * weights[0];
    for (std::uint32_t tap = 1; tap < taps; ++tap) sum += rows[tap][k] * weights[tap];
    sums[k] = sum;
  }
}

#pragma GCC diagnostic pop

// The vertical pass of a group whose source rows lo .. hi - 1 are at most MAX_HELD_ROWS: the
// rows are converted to float a piece at a time, each piece once for all the group's target
// rows, and each sum takes all its taps in one go, kept in a register, instead of a pass over
// the row of sums per tap.
template <class T, int VECTORS>
__attribute__((always_inline)) inline void held_sums_body(const Picture& source, const Window* windows,
                                                          const std::vector<float>* weights,
                                                          std::uint32_t rows_in_group, std::uint32_t lo,
                                                          std::uint32_t hi, std::size_t row_samples,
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
      weighted_sums<VECTORS>(values + (windows[t].first - lo), weights[t].data(), windows[t].count,
                             sums[t].data() + start, count);
    }
  }
}

template <class T>
void held_sums(const Picture& source, const Window* windows, const std::vector<float>* weights,
               std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi, std::size_t row_samples,
               std::vector<float>* sums) {
  held_sums_body<T, 4>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same in AVX2 encoding, for processors that have it: eight lanes per register, and 8- and
// 16-bit samples widened to 32 bits in one step. FMA is not part of the target, so every sum
// still takes a separate multiply and add.
#define VANTEL_AVX_VERTICAL 1
template <class T>
__attribute__((target("avx2"))) void held_sums_avx2(const Picture& source, const Window* windows,
                                                    const std::vector<float>* weights,
                                                    std::uint32_t rows_in_group, std::uint32_t lo, std::uint32_t hi,
                                                    std::size_t row_samples, std::vector<float>* sums) {
  held_sums_body<T, 8>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums);
}
#endif

// The vertical pass for target rows first_row .. first_row + rows_in_group - 1, into one row of
// sums each. Each sum still adds its own window's rows in source order.
template <class T>
void vertical_sums_of_group(const Picture& source, const AxisSampling& rows, std::uint32_t first_row,
                            std::uint32_t rows_in_group, std::size_t row_samples, bool wide,
                            std::vector<float> (&weights)[ROW_GROUP], std::vector<float> (&sums)[ROW_GROUP]) {
  Window windows[ROW_GROUP];
  for (std::uint32_t t = 0; t < rows_in_group; ++t) {
    windows[t] = rows.window(first_row + t);
    if (weights[t].size() < windows[t].count) weights[t].resize(windows[t].count);
    rows.weights(first_row + t, windows[t], weights[t].data());
  }
  // Windows move forward with the target row, so the group reads source rows lo .. hi - 1.
  const std::uint32_t lo = windows[0].first;
  std::uint32_t hi = lo;
  for (std::uint32_t t = 0; t < rows_in_group; ++t) hi = std::max(hi, windows[t].first + windows[t].count);

  if (hi - lo <= MAX_HELD_ROWS) {
#if VANTEL_AVX_VERTICAL
    if (wide) return held_sums_avx2<T>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums);
#endif
    (void)wide;
    return held_sums<T>(source, windows, weights, rows_in_group, lo, hi, row_samples, sums);
  }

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

template <class T, int CHANNELS>
void resample(const Picture& source, Picture& target) {
  const std::size_t source_row_samples = std::size_t{source.width} * CHANNELS;
  const std::size_t target_row_samples = std::size_t{target.width} * CHANNELS;

  const ColumnWeights columns(source.width, target.width);
  const AxisSampling rows(source.height, target.height);
  // A window may run its fixed taps this many pixels past the row, into zeroed padding.
  const std::size_t padding_samples = columns.taps() * CHANNELS + LANE_PADDING;

  // One and two channels are filtered with the group's rows interleaved; three and four
  // straight from the rows.
  constexpr bool INTERLEAVED = CHANNELS < 3;
  constexpr int STREAMS = INTERLEAVED ? CHANNELS : int(ROW_GROUP);
  constexpr int PIXEL_STRIDE = INTERLEAVED ? CHANNELS * int(ROW_GROUP) : CHANNELS;
  const StreamFilter filter =
      choose_stream_filter<STREAMS, PIXEL_STRIDE>(columns.taps(), !std::is_same_v<T, float>);
#if VANTEL_AVX_VERTICAL
  const bool wide = may_use(__builtin_cpu_supports("avx2"));
#else
  const bool wide = false;
#endif

  // The whole work memory besides the weights: a group's rows of vertical sums and its rows of
  // target sums (and their interleaved forms), each group filtered as soon as it is complete.
  std::vector<float> row_weights[ROW_GROUP];
  std::vector<float> vertical_sums[ROW_GROUP];
  std::vector<float> target_sums[ROW_GROUP];
  for (auto& sums : vertical_sums) sums.assign(source_row_samples + padding_samples, 0.0f);
  for (auto& sums : target_sums) sums.assign(target_row_samples + LANE_PADDING, 0.0f);
  std::vector<float> interleaved_vertical;
  std::vector<float> interleaved_target;
  if constexpr (INTERLEAVED) {
    interleaved_vertical.assign((source_row_samples + padding_samples) * ROW_GROUP, 0.0f);
    interleaved_target.assign((target_row_samples + LANE_PADDING) * ROW_GROUP, 0.0f);
  }
  const float* vertical_rows[ROW_GROUP];
  float* target_rows[ROW_GROUP];
  for (std::uint32_t t = 0; t < ROW_GROUP; ++t) {
    vertical_rows[t] = vertical_sums[t].data();
    target_rows[t] = target_sums[t].data();
  }
  const float* in[STREAMS];
  float* out[STREAMS];
  for (int s = 0; s < STREAMS; ++s) {
    in[s] = INTERLEAVED ? interleaved_vertical.data() + s * ROW_GROUP : vertical_rows[s];
    out[s] = INTERLEAVED ? interleaved_target.data() + s * ROW_GROUP : target_rows[s];
  }

  // The last group may have fewer rows; its other streams or lanes filter stale sums that are
  // never stored.
  for (std::uint32_t y = 0; y < target.height; y += ROW_GROUP) {
    const std::uint32_t rows_in_group = std::min(ROW_GROUP, target.height - y);
    vertical_sums_of_group<T>(source, rows, y, rows_in_group, source_row_samples, wide, row_weights,
                              vertical_sums);
    if constexpr (INTERLEAVED) interleave_rows(vertical_rows, interleaved_vertical.data(), source_row_samples);
    filter(in, columns, target.width, out);
    if constexpr (INTERLEAVED) deinterleave_rows(interleaved_target.data(), target_rows, target_row_samples);
    for (std::uint32_t t = 0; t < rows_in_group; ++t) {
      T* samples = reinterpret_cast<T*>(target.row(y + t));
#if VANTEL_AVX_VERTICAL
      if constexpr (std::is_same_v<T, std::uint8_t>) {
        if (wide) {
          store_row_avx2(target_rows[t], samples, target_row_samples);
          continue;
        }
      }
#endif
      store_row(target_rows[t], samples, target_row_samples);
    }
  }
}

template <class T>
void resample_by_channels(const Picture& source, Picture& target) {
  switch (channel_count(source.layout)) {
    case 1: return resample<T, 1>(source, target);
    case 2: return resample<T, 2>(source, target);
    case 3: return resample<T, 3>(source, target);
    case 4: return resample<T, 4>(source, target);
  }
}

}  // namespace

void use_plain_vectors_only(bool plain) { plain_vectors_only.store(plain, std::memory_order_relaxed); }

PictureSize fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                     std::uint32_t box_height) {
  if (box_width == width && box_height == height) return {width, height};

  // round() with halves away from zero, taken as unsigned 64-bit: negatives and NaN become 0,
  // values beyond the range its maximum.
  const auto round_to_u64 = [](double v) -> std::uint64_t {
    const double rounded = std::round(v);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
  };
  const auto into_side_range = [](std::uint64_t v) { return std::clamp<std::uint64_t>(v, 1, SIDE_MAX); };

  const double w_source = width;
  const double h_source = height;
  // fmin takes the other quotient when one is NaN (a 0 box side over a 0 picture side).
  const double ratio = std::fmin(box_width / w_source, box_height / h_source);
  std::uint64_t w = std::max<std::uint64_t>(1, round_to_u64(w_source * ratio));
  std::uint64_t h = std::max<std::uint64_t>(1, round_to_u64(h_source * ratio));

  if (w > SIDE_MAX) {
    w = SIDE_MAX;
    h = into_side_range(round_to_u64(h_source * (static_cast<double>(SIDE_MAX) / w_source)));
  } else if (h > SIDE_MAX) {
    h = SIDE_MAX;
    w = into_side_range(round_to_u64(w_source * (static_cast<double>(SIDE_MAX) / h_source)));
  }
  return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

Picture resize_to_size(const Picture& source, std::uint32_t width, std::uint32_t height) {
  if (source.width == width && source.height == height) return source.clone();

  // With no source samples along an axis there is nothing to resample from; that side stays 0.
  const std::uint32_t target_width = source.width == 0 ? 0 : width;
  const std::uint32_t target_height = source.height == 0 ? 0 : height;
  checked_product(checked_product(target_width, target_height), std::size_t(bytes_per_pixel(source.layout)));
  Picture target = Picture::allocate(target_width, target_height, source.layout);
  if (target_width == 0 || target_height == 0) return target;

  switch (sample_type(source.layout)) {
    case SampleType::u8: resample_by_channels<std::uint8_t>(source, target); break;
    case SampleType::u16: resample_by_channels<std::uint16_t>(source, target); break;
    case SampleType::f32: resample_by_channels<float>(source, target); break;
  }
  return target;
}

Picture resize_to_fit(const Picture& source, std::uint32_t box_width, std::uint32_t box_height) {
  const PictureSize size = fit_size(source.width, source.height, box_width, box_height);
  return resize_to_size(source, size.width, size.height);
}

}  // namespace vantel::image
