// UTF-8 checks and lossy decoding of native argument strings.
//
// Command-line arguments are byte strings that need not be UTF-8. The parser matches names only
// against valid UTF-8 and shows any argument in a message through the lossy forms below, in which
// every maximal invalid subsequence becomes one U+FFFD, the common convention for lossy UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::platform {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Length in bytes of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_utf8_prefix_length(std::string_view bytes);

// The code points of `bytes`, each invalid subsequence replaced by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);

// `bytes` as UTF-8 text, each invalid subsequence replaced by U+FFFD; valid text is unchanged.
std::string utf8_lossy(std::string_view bytes);

// The UTF-8 encoding of one code point.
std::string encode_utf8(char32_t code_point);

// Number of code points in `bytes` read lossily; the display width of the ASCII texts of help.
std::size_t utf8_length(std::string_view bytes);

}  // namespace vantel::platform
