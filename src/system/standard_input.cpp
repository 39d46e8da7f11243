/*
 * Gathers all of standard input into one string, reading 64 KiB chunks until end of file.
 */
#include "system/standard_input.h"

#include <unistd.h>

#include <cerrno>

namespace vantel::system {

std::expected<std::string, OsError> read_all_stdin() {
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
      return std::unexpected(OsError{errno});
    }
  }
  return text;
}

}  // namespace vantel::system
