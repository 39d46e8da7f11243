// Decoding UTF-8 one character at a time, with the standard treatment of malformed bytes.
//
// Pure functions over borrowed bytes; safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::text {

// One step of decoding: either a Unicode scalar value or a maximal ill-formed subsequence.
struct Utf8Step {
  char32_t scalar;     // the decoded character; U+FFFD when !valid
  std::size_t length;  // bytes consumed, 1 to 4; never 0
  bool valid;
};

// Decodes the character that starts at text[offset]; offset must be below text.size().
// Malformed input yields valid = false and consumes the maximal subpart of an ill-formed
// sequence (at least one byte), so that a caller substituting one U+FFFD per step follows the
// Unicode "best practice" for replacement (the same as WHATWG decoders): overlong forms,
// surrogates, values above U+10FFFF, stray continuation bytes and truncated sequences.
Utf8Step decode_utf8_step(std::string_view text, std::size_t offset) noexcept;

// Whether `text` is well-formed UTF-8 throughout (no overlong forms, surrogates, values above
// U+10FFFF, stray or missing continuation bytes).
bool is_valid_utf8(std::string_view text) noexcept;

// Appends the UTF-8 encoding of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t scalar);

}  // namespace vantel::text
