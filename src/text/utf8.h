// UTF-8: decoding one character at a time with the standard treatment of malformed bytes, encoding,
// validity, and the lossy view through which bytes that need not be UTF-8 (paths, arguments)
// become text.
//
// The lossy view replaces every maximal ill-formed subsequence with one U+FFFD (the Unicode "best
// practice" substitution, the same as WHATWG decoders), so one byte string always shows as the
// same text wherever it is shown. Pure functions over borrowed bytes; safe to call from any thread.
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
// Unicode "best practice" for replacement: overlong forms, surrogates, values above U+10FFFF,
// stray continuation bytes and truncated sequences.
Utf8Step decode_utf8_step(std::string_view text, std::size_t offset) noexcept;

// Appends the UTF-8 encoding of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t scalar);

// Length in bytes of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_utf8_prefix_length(std::string_view bytes) noexcept;

// Whether `text` is well-formed UTF-8 throughout (no overlong forms, surrogates, values above
// U+10FFFF, stray or missing continuation bytes).
bool is_valid_utf8(std::string_view text) noexcept;

// `bytes` as UTF-8 text: valid UTF-8 comes back unchanged, and each maximal ill-formed
// subsequence becomes one U+FFFD. Never fails.
std::string utf8_lossy(std::string_view bytes);

// The code points of utf8_lossy(bytes).
std::u32string decode_utf8_lossy(std::string_view bytes);

// The number of code points of utf8_lossy(bytes); the display width of the ASCII texts of help.
std::size_t utf8_length(std::string_view bytes);

}  // namespace vantel::text
