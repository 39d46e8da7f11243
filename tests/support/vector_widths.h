// The resampler's vector widths, for tests that run each case on every path the processor
// offers: limiting the width to one that the processor lacks runs the widest it has instead, so
// on any machine each of its paths is taken at least once.
#pragma once

#include <string>

#include "image/resample_kernels.h"

namespace vantel::testing {

inline constexpr image::VectorWidth ALL_VECTOR_WIDTHS[] = {image::VectorWidth::avx512, image::VectorWidth::avx2,
                                                          image::VectorWidth::plain};

// A label prefix for a case run at `widest`.
inline std::string vector_width_name(image::VectorWidth widest) {
  switch (widest) {
    case image::VectorWidth::plain: return "plain, ";
    case image::VectorWidth::avx2: return "up to AVX2, ";
    case image::VectorWidth::avx512: return "up to AVX-512, ";
  }
  return "";
}

}  // namespace vantel::testing
