#include "request/quoted_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/utf8.h"

namespace vantel::request {
namespace {

struct CharacterRange {
  char32_t first;
  char32_t last;
};

// A message is read by a person in a terminal or a log. The characters listed here either show
// nothing (controls, format and bidirectional marks, zero-width characters, the byte order mark,
// variation selectors, tags) or fuse with the character before them (combining marks), so printed
// raw they would hide what the request really holds. Paths, prefixes and format names in practice
// hold nothing else of the kind, so this short table is enough; it does not try to be the whole
// Unicode table of unprintable characters, and unassigned code points pass unchanged.
constexpr std::array<CharacterRange, 21> HIDDEN_CHARACTERS{{
    {0x0080, 0x009F},    // C1 controls
    {0x00AD, 0x00AD},    // soft hyphen
    {0x0300, 0x036F},    // combining diacritical marks
    {0x061C, 0x061C},    // Arabic letter mark
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x1AB0, 0x1AFF},    // combining diacritical marks extended
    {0x1DC0, 0x1DFF},    // combining diacritical marks supplement
    {0x200B, 0x200F},    // zero-width characters and directional marks
    {0x2028, 0x202E},    // line and paragraph separators, embeddings and overrides
    {0x2060, 0x2064},    // word joiner and invisible operators
    {0x2066, 0x206F},    // directional isolates and deprecated format characters
    {0x20D0, 0x20FF},    // combining marks for symbols
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFE20, 0xFE2F},    // combining half marks
    {0xFEFF, 0xFEFF},    // zero-width no-break space (byte order mark)
    {0xFFF9, 0xFFFB},    // interlinear annotation characters
    {0x110BD, 0x110BD},  // Kaithi number sign
    {0x1D173, 0x1D17A},  // musical format characters
    {0xE0001, 0xE0001},  // language tag
    {0xE0020, 0xE007F},  // tag characters
    {0xE0100, 0xE01EF},  // variation selectors supplement
}};
static_assert(std::is_sorted(HIDDEN_CHARACTERS.begin(), HIDDEN_CHARACTERS.end(),
                             [](const CharacterRange& a, const CharacterRange& b) { return a.last < b.first; }));

void append_hex_escape(std::string& out, char32_t character) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  char reversed[8];
  int count = 0;
  do {
    reversed[count++] = DIGITS[character & 0xF];
    character >>= 4;
  } while (character != 0);
  out += "\\u{";
  while (count > 0) out += reversed[--count];
  out += '}';
}

}  // namespace

bool is_hidden_in_messages(char32_t character) {
  auto after = std::upper_bound(HIDDEN_CHARACTERS.begin(), HIDDEN_CHARACTERS.end(), character,
                                [](char32_t c, const CharacterRange& range) { return c < range.first; });
  return after != HIDDEN_CHARACTERS.begin() && character <= std::prev(after)->last;
}

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte < 0x80) {
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            append_hex_escape(out, byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++at;
      continue;
    }
    const text::Utf8Step step = text::decode_utf8_step(text, at);
    if (step.valid && is_hidden_in_messages(step.scalar)) {
      append_hex_escape(out, step.scalar);
    } else {
      out.append(text.substr(at, step.length));  // an ill-formed sequence is copied unchanged
    }
    at += step.length;
  }
  out += '"';
  return out;
}

}  // namespace vantel::request
