#include "image/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "system/os_error.h"

namespace vantel::image {

namespace {

// write(2) may take fewer bytes than asked or be interrupted by a signal; keep going until every
// byte is in the file or a real error occurs. Returns how many bytes the file took; `error` gets
// the errno value of a failure.
std::size_t write_fully(int fd, const std::uint8_t* data, std::size_t size, int& error) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return written;
    }
    if (n == 0) {
      // A regular file never takes 0 bytes of a non-empty write; treat it as a full device
      // rather than spinning.
      error = ENOSPC;
      return written;
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

ImageError system_error(std::string_view doing, int code) {
  std::string message(doing);
  message += ": ";
  message += system::os_error_text(code);
  return ImageError{std::move(message)};
}

ImageError write_error(int code) { return system_error("failed writing output file", code); }

}  // namespace

std::expected<OutputFile, ImageError> create_output_file(const std::filesystem::path& path) {
  // The system would take the name only up to a NUL byte and create some other file.
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected(ImageError{"cannot create output file: the name holds a NUL byte"});
  }
  // O_NONBLOCK only matters for a FIFO: without it, open() waits for a reader that may never
  // come. Regular files ignore it; it is cleared again so writes to a FIFO that has a reader
  // wait for room as writes to a pipe normally do.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_error("cannot create output file", errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(system_error("cannot create output file", code));
  }
  return OutputFile(fd);
}

OutputFile OutputFile::adopt_descriptor(int fd) { return OutputFile(fd); }

OutputFile::OutputFile(int fd) : fd_(fd), buffer_(new std::uint8_t[OUTPUT_BUFFER_SIZE]) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      buffered_(std::exchange(other.buffered_, 0)),
      written_(std::exchange(other.written_, 0)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    buffered_ = std::exchange(other.buffered_, 0);
    written_ = std::exchange(other.written_, 0);
  }
  return *this;
}

OutputFile::~OutputFile() { (void)close(); }

std::expected<void, ImageError> OutputFile::flush_buffer() {
  if (buffered_ == 0) return {};
  int error = 0;
  const std::size_t taken = write_fully(fd_, buffer_.get(), buffered_, error);
  written_ += taken;
  if (taken < buffered_) {
    std::memmove(buffer_.get(), buffer_.get() + taken, buffered_ - taken);
  }
  buffered_ -= taken;
  if (error != 0) return std::unexpected(write_error(error));
  return {};
}

std::expected<void, ImageError> OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(ImageError{"output file is closed"});
  if (bytes.size() > OUTPUT_BUFFER_SIZE - buffered_) {
    if (auto flushed = flush_buffer(); !flushed) return flushed;
  }
  if (bytes.size() >= OUTPUT_BUFFER_SIZE) {
    int error = 0;
    written_ += write_fully(fd_, bytes.data(), bytes.size(), error);
    if (error != 0) return std::unexpected(write_error(error));
    return {};
  }
  std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
  return {};
}

std::expected<void, ImageError> OutputFile::close() {
  if (fd_ < 0) return {};
  auto flushed = flush_buffer();
  buffered_ = 0;
  // Retrying close(2) after EINTR is wrong on Linux: the descriptor is already released.
  const int closed = ::close(std::exchange(fd_, -1));
  const int close_error = closed == 0 ? 0 : errno;
  if (!flushed) return flushed;
  if (close_error != 0) return std::unexpected(system_error("failed closing output file", close_error));
  return {};
}

}  // namespace vantel::image
