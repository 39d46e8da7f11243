#include "request/quoted_text.h"

#include <gtest/gtest.h>

namespace vantel::request {
namespace {

TEST(QuotedText, EscapesControlsAndInvisibleCharactersOnly) {
  struct Case {
    std::string text;
    std::string_view quoted;
  };
  for (const Case& c : {
           Case{"", R"("")"},
           Case{"a.png", R"("a.png")"},
           Case{"say \"hi\" \\ 'o'", R"("say \"hi\" \\ 'o'")"},
           Case{std::string("\t\r\n\0", 4), R"("\t\r\n\0")"},
           Case{"\x01\x1F\x7F\x08\x0C", R"("\u{1}\u{1f}\u{7f}\u{8}\u{c}")"},
           Case{"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
           Case{"e\xCC\x81", R"("e\u{301}")"},                         // combining acute accent
           Case{"\xC2\x85", R"("\u{85}")"},                            // C1 control
           Case{"a\xE2\x80\x8B" "b", R"("a\u{200b}b")"},               // zero-width space
           Case{"\xE2\x80\xAE" "gpj.exe", R"("\u{202e}gpj.exe")"},     // right-to-left override
           Case{"\xEF\xBB\xBF" "x", R"("\u{feff}x")"},                 // byte order mark
           Case{"\xE2\x81\xA0", R"("\u{2060}")"},                      // word joiner
           Case{"\xFF\xC3", "\"\xFF\xC3\""},                           // invalid bytes pass unchanged
       }) {
    EXPECT_EQ(quoted_text(c.text), c.quoted) << c.quoted;
  }
}

}  // namespace
}  // namespace vantel::request
