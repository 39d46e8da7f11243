#include "system/os_error.h"

#include <cstring>

namespace vantel::system {

std::string os_error_text(int code) {
  // strerror_r, not strerror: any worker thread may be building one of these at the same time.
  char buffer[256];
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text = message;
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

}  // namespace vantel::system
