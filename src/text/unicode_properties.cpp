/*
 * Answers Unicode property questions by binary search over the sorted code point range tables of
 * unicode_tables. Letters and digits below 0x80 are decided by direct comparison, with no search;
 * every other lookup goes through in_ranges.
 */
#include "text/unicode_properties.h"

#include <algorithm>

#include "text/unicode_tables.h"

namespace vantel::text {
namespace {

using unicode_tables::CodePointRange;

// The ranges must be sorted by first and must not overlap, because upper_bound's binary search
// depends on that order.
bool in_ranges(std::span<const CodePointRange> ranges, char32_t character) {
  // The first range that starts after the character; the one before it is the only candidate.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), character,
                                [](char32_t c, const CodePointRange& range) { return c < range.first; });
  // A character below the first range's start leaves after == begin, so the result is false
  // without reading any range.
  return after != ranges.begin() && character <= std::prev(after)->last;
}

bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

bool has_alphabetic_property(char32_t character) noexcept {
  if (character < 0x80) return is_ascii_letter(character);
  return in_ranges(unicode_tables::alphabetic_ranges(), character);
}

bool has_numeric_property(char32_t character) noexcept {
  if (character < 0x80) return is_ascii_digit(character);
  return in_ranges(unicode_tables::numeric_ranges(), character);
}

bool is_not_printable(char32_t character) noexcept {
  return in_ranges(unicode_tables::not_printable_ranges(), character);
}

bool has_grapheme_extend_property(char32_t character) noexcept {
  return in_ranges(unicode_tables::grapheme_extend_ranges(), character);
}

}  // namespace vantel::text
