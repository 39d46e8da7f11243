// Standard output as the event stream needs it: whole lines, one process-wide lock, and a failed
// write that ends the run instead of passing unnoticed.
//
// print_line_to may be called from any thread at any time; lines never interleave. The writes go
// through an OutputSink, the system's file descriptor 1 in the program and a fake in tests.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "system/os_error.h"

namespace vantel::system {

// A line of at most this many bytes, line feed included, reaches the system in one write.
inline constexpr std::size_t LINE_WRITE_LIMIT = 1024;

// The one system call beneath print_line_to, behind an interface so tests can watch or fail writes.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Hands up to `size` bytes to the system; returns how many it took (possibly fewer), or the
  // error of a failed write (EINTR included: the caller retries).
  virtual std::expected<std::size_t, OsError> write_some(const char* data, std::size_t size) = 0;
};

// Standard output, file descriptor 1.
OutputSink& standard_output_sink();

// Makes a broken pipe on a standard stream come back as a failed write (EPIPE) instead of killing
// the process with SIGPIPE, and parks /dev/null on a standard output or standard error that the
// caller left closed, so no file opened later takes its number (its lines are dropped). The
// program entry calls it before anything is printed or opened.
void prepare_standard_streams();

// Writes `text` and a line feed to `sink` while holding the process-wide standard-output lock:
// in one write when they fit in LINE_WRITE_LIMIT bytes, otherwise the text and then the line feed
// in a separate write. Short writes and EINTR are completed; the line has reached the system when
// this returns. A sink that reports EBADF (no usable standard output) counts as written: the line
// is dropped silently. Any other failure throws FatalError with the message
// "failed printing to stdout: " and os_error_text of the error.
void print_line_to(OutputSink& sink, std::string_view text);

}  // namespace vantel::system
