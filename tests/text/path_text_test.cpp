#include "text/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantel::text {
namespace {

#define R "\xEF\xBF\xBD"  // U+FFFD in UTF-8

TEST(PathTextLossy, ValidTextComesBackUnchanged) {
  for (const std::string text : {"", "plain name.png", "caf\xC3\xA9", "\xE2\x82\xAC 100",
                                 "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\x7F\xC2\x80\xEF\xBF\xBF"}) {
    EXPECT_EQ(native_to_text_lossy(text), text);
  }
}

TEST(PathTextLossy, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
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
      {"\xE2\x82" "a", R "a"},            // truncated before an ASCII byte
      {"\xC3\xC3\xA9", R "\xC3\xA9"},     // a new lead byte ends the broken sequence
      // The worked example of the Unicode standard's substitution practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(native_to_text_lossy(in), out) << testing::PrintToString(in);
}

TEST(PathTextLossy, ConvertsTheWholeNativePath) {
  EXPECT_EQ(path_to_text_lossy(std::filesystem::path("in/\xFF" "dir/caf\xC3\xA9.png")),
            "in/" R "dir/caf\xC3\xA9.png");
}

#undef R

}  // namespace
}  // namespace vantel::text
