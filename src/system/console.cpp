#include "system/console.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "system/fatal_error.h"
#include "system/os_error.h"

namespace vantel::system {
namespace {

class FileDescriptorSink final : public OutputSink {
 public:
  explicit FileDescriptorSink(int fd) : fd_(fd) {}
  std::expected<std::size_t, OsError> write_some(const char* data, std::size_t size) override {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) return std::unexpected(OsError{errno});
    return static_cast<std::size_t>(written);
  }

 private:
  int fd_;
};

std::mutex& standard_output_lock() {
  static std::mutex lock;
  return lock;
}

[[noreturn]] void fail_printing(const std::string& reason) {
  throw FatalError("failed printing to stdout: " + reason);
}

// Returns false when the sink has no usable descriptor, so the rest of the line is dropped too.
bool write_all(OutputSink& sink, const char* data, std::size_t size) {
  while (size > 0) {
    auto written = sink.write_some(data, size);
    if (!written) {
      if (written.error().code == EINTR) continue;
      if (written.error().code == EBADF) return false;
      fail_printing(written.error().text());
    }
    if (*written == 0) fail_printing("failed to write whole buffer");
    data += *written;
    size -= *written;
  }
  return true;
}

// A descriptor that the caller left closed would be handed out again by the next open(): an
// output image opened as descriptor 1 would then receive the event lines. Parking /dev/null on
// it keeps the numbers taken, and writes to it succeed, so the lines are dropped as before.
void keep_descriptor_taken(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd < 0 || null_fd == fd) return;
  ::dup2(null_fd, fd);
  ::close(null_fd);
}

}  // namespace

OutputSink& standard_output_sink() {
  static FileDescriptorSink sink(STDOUT_FILENO);
  return sink;
}

void prepare_standard_streams() {
  ::signal(SIGPIPE, SIG_IGN);
  keep_descriptor_taken(STDOUT_FILENO);
  keep_descriptor_taken(STDERR_FILENO);
}

void print_line_to(OutputSink& sink, std::string_view text) {
  std::lock_guard guard(standard_output_lock());
  if (text.size() < LINE_WRITE_LIMIT) {
    char line[LINE_WRITE_LIMIT];
    if (!text.empty()) std::memcpy(line, text.data(), text.size());
    line[text.size()] = '\n';
    write_all(sink, line, text.size() + 1);
    return;
  }
  if (write_all(sink, text.data(), text.size())) write_all(sink, "\n", 1);
}


}  // namespace vantel::system
