// The last component of a native POSIX path, the name that a person would say the path ends in.
//
// Pure function over borrowed bytes; safe to call from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace vantel::text {

// Returns the path's last component that is neither empty nor ".": repeated and trailing "/"s
// and "." components name nothing of their own ("a/b.png//.//" ends in "b.png", "./" in
// nothing). There is none (std::nullopt) when no such component is left (an empty path, only
// "/"s and "."s) or when it is "..", which names a directory by its place rather than by a name
// ("a/.." too). The result views the argument's bytes and never holds a "/".
std::optional<std::string_view> last_path_component(std::string_view native);

}  // namespace vantel::text
