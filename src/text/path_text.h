// Turning native paths into UTF-8 text.
//
// Paths are native POSIX paths: byte strings with "/" as the separator and no encoding of their
// own. Every place where a path becomes text (output names, the "file" value of progress lines)
// goes through these conversions, so one input path always shows as the same text.
// Pure functions; safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantel::text {

// Returns the bytes as UTF-8 text: valid UTF-8 comes back unchanged, and each maximal ill-formed
// subsequence becomes one U+FFFD (the Unicode "best practice" substitution). Never fails.
std::string native_to_text_lossy(std::string_view native);

// The same for a whole path's native bytes.
std::string path_to_text_lossy(const std::filesystem::path& path);

}  // namespace vantel::text
