#include "text/path_stem.h"

namespace vantel::text {
namespace {

// The last component of the path as a name, or nullopt when the path ends in a root, "..",
// or the "." that begins it.
std::optional<std::string_view> last_name(std::string_view path) {
  while (true) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;

    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view component = path.substr(start);
    if (component == "..") return std::nullopt;
    if (component != ".") return component;
    // "." names the current directory only where it begins the path; elsewhere it is a no-op
    // component ("a/./" still names "a").
    if (start == 0) return std::nullopt;
    path = path.substr(0, start);
  }
}

}  // namespace

std::optional<std::string_view> path_stem(std::string_view native) {
  const std::optional<std::string_view> name = last_name(native);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

}  // namespace vantel::text
