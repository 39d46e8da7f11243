#include "text/unicode_properties.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "text/unicode_tables.h"

namespace vantel::text {
namespace {

// The lookup relies on each table being sorted, disjoint and merged; a bad regeneration shows here.
TEST(UnicodeTables, RangesAreSortedDisjointAndWithinUnicode) {
  for (auto ranges : {unicode_tables::alphabetic_ranges(), unicode_tables::numeric_ranges(),
                      unicode_tables::not_printable_ranges(), unicode_tables::grapheme_extend_ranges()}) {
    ASSERT_FALSE(ranges.empty());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_LE(ranges[i].first, ranges[i].last) << i;
      EXPECT_LE(ranges[i].last, char32_t{0x10FFFF}) << i;
      if (i > 0) {
        EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << i;
      }
    }
  }
}

// Every range boundary, checked from both sides, catches an off-by-one in the search.
TEST(UnicodeProperties, LookupHonoursEveryRangeBoundary) {
  struct Table { std::span<const unicode_tables::CodePointRange> ranges; bool (*lookup)(char32_t) noexcept; };
  for (auto [ranges, lookup] : {Table{unicode_tables::alphabetic_ranges(), has_alphabetic_property},
                                Table{unicode_tables::numeric_ranges(), has_numeric_property},
                                Table{unicode_tables::not_printable_ranges(), is_not_printable},
                                Table{unicode_tables::grapheme_extend_ranges(), has_grapheme_extend_property}}) {
    for (const auto& range : ranges) {
      const auto first = static_cast<std::uint32_t>(range.first);
      const auto last = static_cast<std::uint32_t>(range.last);
      EXPECT_TRUE(lookup(first)) << std::hex << first;
      EXPECT_TRUE(lookup(last)) << std::hex << last;
      EXPECT_TRUE(lookup(first + (last - first) / 2)) << std::hex << first;
      // Ranges are merged, so the neighbours outside a range are never members.
      if (first > 0) {
        EXPECT_FALSE(lookup(first - 1)) << std::hex << first - 1;
      }
      EXPECT_FALSE(lookup(last + 1)) << std::hex << last + 1;
    }
  }
}

TEST(UnicodeProperties, AnswersBothPropertiesIndependently) {
  struct Case { char32_t c; bool alphabetic; bool numeric; };
  const Case cases[] = {
      {U'A', true, false},     {U'z', true, false},     {U'7', false, true},
      {U'_', false, false},    {U'-', false, false},    {0x00E9, true, false},
      {0x00B2, false, true},   {0x00BD, false, true},   {0x2160, true, true},   // Roman numeral: Nl
      {0x3007, true, true},    {0x0301, false, false},  {0x0345, true, false},
      {0x094D, false, false},  {0xFF15, false, true},   {0x2460, false, true},
      {0x24B6, true, false},   {0x1F600, false, false}, {0xFFFD, false, false},
      {0xD800, false, false},  {0x110000, false, false}, {0xFFFFFFFF, false, false},
  };
  for (auto [c, alphabetic, numeric] : cases) {
    EXPECT_EQ(has_alphabetic_property(c), alphabetic) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_EQ(has_numeric_property(c), numeric) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Characters first assigned in Unicode 17.0: only 17.0 data knows them.
TEST(UnicodeProperties, KnowsCharactersNewInUnicode17) {
  EXPECT_TRUE(has_alphabetic_property(0x0C5C));   // TELUGU ARCHAIC SHRII
  EXPECT_TRUE(has_alphabetic_property(0xA7CE));   // LATIN CAPITAL LETTER PHARYNGEAL VOICED FRICATIVE
  EXPECT_TRUE(has_alphabetic_property(0xA7D2));   // LATIN CAPITAL LETTER DOUBLE THORN
  EXPECT_TRUE(has_alphabetic_property(0x10940));  // SIDETIC LETTER N01
  EXPECT_TRUE(has_numeric_property(0x11DE0));     // TOLONG SIKI DIGIT ZERO
  EXPECT_TRUE(has_numeric_property(0x11DE9));     // TOLONG SIKI DIGIT NINE
}

}  // namespace
}  // namespace vantel::text
