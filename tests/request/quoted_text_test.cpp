#include "request/quoted_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "text/utf8.h"

namespace vantel::request {
namespace {

// Encodes one code point through text::append_utf8 into a fresh string, so the result holds
// exactly that character's bytes.
std::string utf8(char32_t c) {
  std::string text;
  text::append_utf8(text, c);
  return text;
}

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
           Case{"a\xE0\x80\xAF" "b", "\"a\xE0\x80\xAF" "b\""},         // so does an overlong form
           Case{"x\xF4\x8F\xBF\xBF", R"("x\u{10ffff}")"},              // the largest code point
       }) {
    // Streaming the expected text names the failing row, since the loop gives no index.
    EXPECT_EQ(quoted_text(c.text), c.quoted) << c.quoted;
  }
}

// Which characters beyond ASCII a message escapes follows the Unicode 17.0 data: every character
// that is not printable (Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs but the plain space) or is a combining
// mark (Grapheme_Extend), and nothing else.
TEST(QuotedText, EscapesByTheUnicodeCategoriesAndKeepsEverythingElse) {
  struct Case {
    char32_t character;
    bool escaped;
    const char* what;
  };
  const Case cases[] = {
      {0x0378, true, "unassigned"},
      {0xFFFF, true, "noncharacter"},
      {0xFDD0, true, "noncharacter inside the BMP"},
      {0x10FFFF, true, "noncharacter, last code point"},
      {0xE000, true, "private use"},
      {0xF0000, true, "supplementary private use"},
      {0x00A0, true, "no-break space"},
      {0x1680, true, "ogham space mark"},
      {0x3000, true, "ideographic space"},
      {0x2029, true, "paragraph separator"},
      {0x0600, true, "Arabic number sign, format"},
      {0x13430, true, "Egyptian hieroglyph format control"},
      {0x0483, true, "Cyrillic titlo, nonspacing mark"},
      {0x0488, true, "Cyrillic hundred thousands sign, enclosing mark"},
      {0x0591, true, "Hebrew accent etnahta"},
      {0x094D, true, "Devanagari virama"},
      {0x0E31, true, "Thai mai han-akat"},
      {0x09BE, true, "Bengali vowel sign AA: spacing mark with Grapheme_Extend"},
      {0xFF9E, true, "halfwidth katakana voiced mark: modifier letter with Grapheme_Extend"},
      {0x1E94A, true, "Adlam nukta"},
      {0x0020, false, "the plain space"},
      {0x00E9, false, "e with acute, precomposed"},
      {0x1F600, false, "grinning face"},
      {0x0C5C, false, "Telugu archaic shrii, new in 17.0"},
      {0x0903, false, "Devanagari visarga: spacing mark without Grapheme_Extend"},
      {0x1F3FB, false, "emoji skin-tone modifier: a symbol of its own"},
      {0x4E2D, false, "CJK ideograph"},
  };
  for (const Case& c : cases) {
    // Widened to a plain integer so that std::hex prints the code point as digits.
    const auto code = static_cast<std::uint32_t>(c.character);
    std::ostringstream hex;
    hex << std::hex << code;
    const std::string raw = utf8(c.character);
    // Framing the character between a and b checks that an escape neither swallows nor alters its
    // neighbours. A kept character must reappear as its raw bytes.
    const std::string expected = c.escaped ? "\"a\\u{" + hex.str() + "}b\"" : "\"a" + raw + "b\"";
    EXPECT_EQ(quoted_text("a" + raw + "b"), expected) << c.what;
    EXPECT_EQ(is_hidden_in_messages(c.character), c.escaped) << c.what;
  }
}

// The characters a hand-kept list used to escape stay escaped under the Unicode data.
TEST(QuotedText, StillEscapesTheFormerlyListedCharacters) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  const Range ranges[] = {
      {0x0080, 0x009F}, {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x061C, 0x061C}, {0x180E, 0x180E},
      {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064},
      {0x2066, 0x206F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
      {0xE0100, 0xE01EF},
  };
  for (const Range& range : ranges) {
    // Both bounds are inclusive. The largest last value is far below the char32_t maximum, so ++c
    // cannot wrap around and end the loop early.
    for (char32_t c = range.first; c <= range.last; ++c) {
      EXPECT_TRUE(is_hidden_in_messages(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

}  // namespace
}  // namespace vantel::request
