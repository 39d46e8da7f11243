#include "text/path_component.h"

namespace vantel::text {

std::optional<std::string_view> last_path_component(std::string_view native) {
  // From the end, so that a long path costs only its last few components.
  while (true) {
    while (!native.empty() && native.back() == '/') native.remove_suffix(1);
    if (native.empty()) return std::nullopt;

    const std::size_t slash = native.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view component = native.substr(start);
    if (component == "..") return std::nullopt;
    if (component != ".") return component;
    native = native.substr(0, start);
  }
}

}  // namespace vantel::text
