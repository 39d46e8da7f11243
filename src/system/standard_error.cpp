/*
 * Writes text to standard error in as many writes as it takes, giving up quietly on a failure.
 */
#include "system/standard_error.h"

#include <errno.h>
#include <unistd.h>

namespace vantel::system {

void write_standard_error(std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
    // An interrupted write is retried; any other error, or a write taking nothing, ends the loop,
    // which would otherwise never finish.
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return;
    written += static_cast<std::size_t>(result);
  }
}

}  // namespace vantel::system
