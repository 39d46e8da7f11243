// The stem of a native POSIX path's file name.
//
// Pure function over borrowed bytes; safe to call from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace vantel::text {

// Returns the stem of the path's last component (last_path_component of text/path_component.h):
// the name without its last extension. There is none (std::nullopt) where that function finds
// no last component ("", "/", "./", "a/..").
// The stem is the whole name when the name has no "." or its last "." is its first character
// (".profile" stays ".profile"); otherwise it is everything before the last "." ("a.b.png"
// gives "a.b", "..png" gives ".", "a." gives "a"). The result views the argument's bytes and
// never holds a "/".
std::optional<std::string_view> path_stem(std::string_view native);

}  // namespace vantel::text
