#include "system/environment.h"

#include <cstdlib>

namespace vantel::system {

std::optional<std::string> environment_variable(std::string_view name) {
  // getenv wants a terminated name; a view need not be one.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace vantel::system
