/*
 * Computes the Jaro similarity of two code-point strings and uses it to pick the names that are
 * close to a typed word. Both the word and each candidate are decoded from UTF-8 leniently, so
 * malformed bytes still give a string that can be compared.
 */
#include "cli/jaro_similarity.h"

#include <algorithm>
#include <utility>

#include "text/utf8.h"

namespace vantel::cli {

double jaro_similarity(std::u32string_view a, std::u32string_view b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;

  const std::size_t longer = std::max(a.size(), b.size());
  // This is the matching window. The guard keeps a longer length of 1 from underflowing. For
  // lengths 6 and 6 the window is 6/2 - 1 = 2.
  const std::size_t search_range = longer / 2 == 0 ? 0 : longer / 2 - 1;
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);

  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t low = i > search_range ? i - search_range : 0;
    const std::size_t high = std::min(b.size(), i + search_range + 1);
    for (std::size_t j = low; j < high; ++j) {
      // Each code point of b pairs with at most one of a: the leftmost free one in the window.
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;

  std::size_t half_transpositions = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++half_transpositions;
    ++j;
  }
  const double m = static_cast<double>(matches);
  // Integer halving: MARTHA against MARHTA gives m = 6 and two mismatched pairs, so t = 1 and the
  // score is (1 + 1 + 5/6) / 3, about 0.944.
  const double t = static_cast<double>(half_transpositions / 2);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) / 3.0;
}

std::vector<std::string> names_similar_to(std::string_view word, std::span<const std::string> candidates) {
  constexpr double SUGGESTION_THRESHOLD = 0.7;
  const std::u32string typed = text::decode_utf8_lossy(word);
  std::vector<std::pair<double, std::string>> close;
  for (const std::string& candidate : candidates) {
    const double confidence = jaro_similarity(typed, text::decode_utf8_lossy(candidate));
    if (confidence > SUGGESTION_THRESHOLD) close.emplace_back(confidence, candidate);
  }
  std::stable_sort(close.begin(), close.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (auto& entry : close) names.push_back(std::move(entry.second));
  return names;
}

}  // namespace vantel::cli
