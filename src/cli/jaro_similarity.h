// Jaro similarity, the measure behind the parser's "did you mean" suggestions.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::cli {

// The Jaro similarity of two code-point strings: 1.0 for two empty strings, 0.0 when exactly one is
// empty or nothing matches, otherwise (m/|a| + m/|b| + (m - t)/m) / 3 for m matching code points
// found within half the longer length minus one of each other and t half the transpositions.
double jaro_similarity(std::u32string_view a, std::u32string_view b);

// The candidates whose similarity to `word` (both read as lossy UTF-8) is above 0.7, ordered from
// the least to the most similar; candidates of equal similarity keep their given order, so the
// best match is the last element. Empty when none is close.
std::vector<std::string> names_similar_to(std::string_view word, std::span<const std::string> candidates);

}  // namespace vantel::cli
