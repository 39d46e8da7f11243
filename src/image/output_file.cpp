#include "image/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vantel::image {

namespace {

std::error_code last_system_error() { return {errno, std::system_category()}; }

// write(2) may take fewer bytes than asked or be interrupted by a signal; keep going until every
// byte is in the file or a real error occurs. Returns how many bytes the file took.
std::size_t write_fully(int fd, const std::uint8_t* data, std::size_t size, std::error_code& error) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = last_system_error();
      return written;
    }
    if (n == 0) {
      // A regular file never takes 0 bytes of a non-empty write; treat it as a full device
      // rather than spinning.
      error = std::error_code(ENOSPC, std::system_category());
      return written;
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

ImageError write_error(const std::error_code& error) {
  return ImageError{"failed writing output file: " + error.message()};
}

}  // namespace

std::expected<OutputFile, std::error_code> create_output_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::unexpected(last_system_error());
  return OutputFile(fd);
}

OutputFile OutputFile::adopt_descriptor(int fd) { return OutputFile(fd); }

OutputFile::OutputFile(int fd) : fd_(fd), buffer_(new std::uint8_t[OUTPUT_BUFFER_SIZE]) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      buffered_(std::exchange(other.buffered_, 0)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    buffered_ = std::exchange(other.buffered_, 0);
  }
  return *this;
}

OutputFile::~OutputFile() { (void)close(); }

std::expected<void, std::error_code> OutputFile::flush_buffer() {
  if (buffered_ == 0) return {};
  std::error_code error;
  const std::size_t taken = write_fully(fd_, buffer_.get(), buffered_, error);
  if (taken < buffered_) {
    std::memmove(buffer_.get(), buffer_.get() + taken, buffered_ - taken);
  }
  buffered_ -= taken;
  if (error) return std::unexpected(error);
  return {};
}

std::expected<void, ImageError> OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(ImageError{"output file is closed"});
  if (bytes.size() > OUTPUT_BUFFER_SIZE - buffered_) {
    if (auto flushed = flush_buffer(); !flushed) return std::unexpected(write_error(flushed.error()));
  }
  if (bytes.size() >= OUTPUT_BUFFER_SIZE) {
    std::error_code error;
    write_fully(fd_, bytes.data(), bytes.size(), error);
    if (error) return std::unexpected(write_error(error));
    return {};
  }
  std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
  return {};
}

std::expected<void, std::error_code> OutputFile::close() {
  if (fd_ < 0) return {};
  auto flushed = flush_buffer();
  buffered_ = 0;
  // Retrying close(2) after EINTR is wrong on Linux: the descriptor is already released.
  const int closed = ::close(std::exchange(fd_, -1));
  const std::error_code close_error = closed == 0 ? std::error_code{} : last_system_error();
  if (!flushed) return flushed;
  if (close_error) return std::unexpected(close_error);
  return {};
}

}  // namespace vantel::image
