// The stem of a native POSIX path's file name.
//
// Pure function over borrowed bytes; safe to call from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace vantel::platform {

// Returns the stem of the path's last component: the component's name without its last
// extension. The last component is found after ignoring trailing "/" runs and "." components
// that do not begin the path; there is none (std::nullopt) for an empty path, a path of "/"
// only, a path that begins with "." and has nothing else, or one whose last component is "..".
// The stem is the whole name when it has no ".", or when its last "." is its first character ("..png" gives ".", ".profile" gives ".profile"); otherwise it is everything before
// the last "." ("a.b.png" gives "a.b", "a." gives "a"). The result views the argument's bytes
// and never holds a "/".
std::optional<std::string_view> path_stem(std::string_view native);

}  // namespace vantel::platform
