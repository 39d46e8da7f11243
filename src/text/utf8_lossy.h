// Lossy views of native argument strings, which need not be UTF-8.
//
// The parser matches names only against valid UTF-8 and shows any argument in a message through
// the lossy forms below, in which every maximal ill-formed subsequence becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::text {

// Length in bytes of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_utf8_prefix_length(std::string_view bytes);

// The code points of `bytes`, each ill-formed subsequence replaced by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);

// `bytes` as UTF-8 text, each ill-formed subsequence replaced by U+FFFD; valid text is unchanged.
std::string utf8_lossy(std::string_view bytes);

// Number of code points in `bytes` read lossily; the display width of the ASCII texts of help.
std::size_t utf8_length(std::string_view bytes);

}  // namespace vantel::text
