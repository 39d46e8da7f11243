#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel::text {
namespace {

TEST(Utf8Validity, AcceptsWellFormedTextOnly) {
  struct Case { std::string bytes; bool valid; };
  const Case cases[] = {
      {"", true},
      {"plain ascii {\"files\":[]}", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},   // 2-, 3- and 4-byte characters
      {"\xEF\xBB\xBF{}", true},                              // a byte order mark is text too
      {"\xF4\x8F\xBF\xBF", true},                             // U+10FFFF
      {"\xC3", false},                                        // cut short at the end
      {"\xE2\x82", false},
      {"a\x80z", false},                                      // stray continuation byte
      {"\xC0\xAF", false}, {"\xE0\x80\xAF", false},           // overlong forms
      {"\xED\xA0\x80", false},                                // a surrogate
      {"\xF4\x90\x80\x80", false},                            // above U+10FFFF
      {"\xFF", false}, {"\xC3\x28", false},
      {std::string("nul\0inside", 10), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

#define R "\xEF\xBF\xBD"  // U+FFFD in UTF-8

TEST(Utf8Lossy, ValidTextComesBackUnchanged) {
  for (const std::string text : {"", "plain name.png", "caf\xC3\xA9", "\xE2\x82\xAC 100",
                                 "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\x7F\xC2\x80\xEF\xBF\xBF"}) {
    EXPECT_EQ(utf8_lossy(text), text);
    EXPECT_EQ(valid_utf8_prefix_length(text), text.size());
  }
}

TEST(Utf8Lossy, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {"\x80", R},                        // stray continuation byte
      {"a\xFF" "b", "a" R "b"},           // byte that never occurs in UTF-8
      {"\xC0\xAF", R R},                  // overlong lead C0: both bytes stand alone
      {"\xE0\x80\xAF", R R R},            // overlong three-byte form
      {"\xED\xA0\x80", R R R},            // encoded surrogate
      {"\xF4\x90\x80\x80", R R R R},      // past U+10FFFF
      {"\xF5\x80", R R},
      {"\xF0\x9F\x98", R},                // truncated at the end: one replacement
      {"a\xF0\x9F\x98" "b", "a" R "b"},   // truncated before an ASCII byte
      {"\xE2\x82" "a", R "a"},
      {"\xC3\xC3\xA9", R "\xC3\xA9"},     // a new lead byte ends the broken sequence
      // The worked example of the Unicode standard's substitution practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out) << testing::PrintToString(in);
    // The code point view is the same text, one replacement per ill-formed subsequence.
    std::string encoded;
    for (char32_t c : decode_utf8_lossy(in)) append_utf8(encoded, c);
    EXPECT_EQ(encoded, out) << testing::PrintToString(in);
    EXPECT_EQ(utf8_length(in), decode_utf8_lossy(in).size());
  }
}

TEST(Utf8Lossy, ValidPrefixEndsAtTheFirstIllFormedByte) {
  EXPECT_EQ(valid_utf8_prefix_length("ab\xC3\xA9\xFF" "c"), 4u);
  EXPECT_EQ(valid_utf8_prefix_length("\xF0\x9F\x98"), 0u);
  EXPECT_EQ(valid_utf8_prefix_length("x\xE2\x82\xAC\xE2\x82"), 4u);
}

TEST(Utf8Encoding, WritesEachLengthAndRoundTrips) {
  struct Case { char32_t scalar; std::string bytes; };
  const Case cases[] = {
      {U'A', "A"},           {0x7F, "\x7F"},               {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},   {0x800, "\xE0\xA0\x80"},     {0xFFFD, R},
      {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [scalar, bytes] : cases) {
    std::string out = "x";
    append_utf8(out, scalar);
    EXPECT_EQ(out, "x" + bytes);
    const Utf8Step step = decode_utf8_step(bytes, 0);
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(step.scalar, scalar);
    EXPECT_EQ(step.length, bytes.size());
  }
}

#undef R

}  // namespace
}  // namespace vantel::text
