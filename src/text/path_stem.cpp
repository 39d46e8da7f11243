/*
 * Cuts the last extension off the name that last_path_component finds.
 */
#include "text/path_stem.h"

#include "text/path_component.h"

namespace vantel::text {

std::optional<std::string_view> path_stem(std::string_view native) {
  const std::optional<std::string_view> name = last_path_component(native);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // With dot at 0, ".profile" stays whole; "a.b.png" finds its last dot at 3 and gives "a.b".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

}  // namespace vantel::text
