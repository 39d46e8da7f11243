// Turning native paths into UTF-8 text.
//
// Paths are native POSIX paths: byte strings with "/" as the separator and no encoding of their
// own. Every place where a path becomes text (output names, the "file" value of progress lines)
// goes through the one lossy view of utf8.h, so one input path always shows as the same text.
// Pure function; safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace vantel::text {

// The path's native bytes as UTF-8 text: utf8_lossy of path.native(). Never fails.
std::string path_to_text_lossy(const std::filesystem::path& path);

}  // namespace vantel::text
