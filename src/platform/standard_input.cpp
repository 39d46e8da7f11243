/*
 * Reads all of standard input in 64 KiB chunks, then checks the whole text as UTF-8 only once end
 * of input is reached.
 */
#include "platform/standard_input.h"

#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/utf8.h"

namespace vantel::platform {

std::expected<std::string, std::string> read_all_stdin() {
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EBADF) {
      break;  // no standard input at all: nothing to read
    } else {
      return std::unexpected(os_error_text(errno));
    }
  }
  if (!is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace vantel::platform
