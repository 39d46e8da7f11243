// The quoted form of a text inside the reader's messages.
#pragma once

#include <string>
#include <string_view>

namespace vantel::request {

// `text` between double quotes, with \" \\ \t \r \n \0 for those characters and "\u{hex}" (lower-case,
// no leading zeros) for every other control character, for 0x7F and for the characters outside
// ASCII of is_hidden_in_messages; everything else unchanged. Bytes that are not valid UTF-8 (which
// the reader never produces) are copied unchanged.
std::string quoted_text(std::string_view text);

// Whether a character outside ASCII is written as "\u{hex}" in quoted_text: it is not printable
// (general category Cc, Cf, Cs, Co, Cn, Zl, Zp, or Zs other than U+0020) or it is a combining mark
// (Grapheme_Extend), by the Unicode 17.0 data.
bool is_hidden_in_messages(char32_t character);

}  // namespace vantel::request
