#include "image/codecs/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace vantel::image::codecs {

std::expected<void, ImageError> ByteSource::read_exact(std::uint8_t* destination, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto got = read(destination + done, size - done);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected(ImageError{"unexpected end of file"});
    done += *got;
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, ImageError> ByteSource::read_all(std::uint64_t limit) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[READ_BUFFER_SIZE];
  for (;;) {
    auto got = read(chunk, sizeof chunk);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return bytes;
    if (bytes.size() + *got > limit) {
      return std::unexpected(ImageError{"file larger than the decoding memory limit"});
    }
    bytes.insert(bytes.end(), chunk, chunk + *got);
  }
}

namespace {

// Why a file of this kind is not read as a picture; nullptr when it is. A device never ends
// (/dev/zero, /dev/urandom) or blocks without end (a terminal), and it cannot hold a picture file.
const char* refused_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  return nullptr;
}

}  // namespace

std::expected<FileByteSource, ImageError> FileByteSource::open(const std::filesystem::path& path) {
  // The system would read the name only up to a NUL byte and open some other file.
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected(ImageError{"path holds a NUL byte"});
  }
  // Opening a device can itself act on it (a tape rewinds, a watchdog arms), so one is refused by
  // its name first; the check after opening catches a name that changed in between. A name that
  // cannot be looked up is left to open() and its own message.
  if (struct stat named {}; ::stat(path.c_str(), &named) == 0) {
    if (const char* refused = refused_kind(named.st_mode)) return std::unexpected(ImageError{refused});
  }
  // A FIFO that nobody writes would hold a blocking open() forever. Opened without waiting it
  // reads as empty instead; O_NONBLOCK is then cleared so a pipe that someone is writing is read
  // as it arrives rather than failing with EAGAIN.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(ImageError{std::strerror(errno)});
  if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(ImageError{std::strerror(code)});
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    ::close(fd);
    return std::unexpected(ImageError{"is a directory"});
  }
  if (const char* refused = refused_kind(info.st_mode)) {
    ::close(fd);
    return std::unexpected(ImageError{refused});
  }
  return FileByteSource(fd);
}

FileByteSource::FileByteSource(int fd) : fd_(fd), buffer_(READ_BUFFER_SIZE) {}

FileByteSource::FileByteSource(FileByteSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      buffer_begin_(other.buffer_begin_),
      buffer_end_(other.buffer_end_) {}

FileByteSource& FileByteSource::operator=(FileByteSource&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    buffer_begin_ = other.buffer_begin_;
    buffer_end_ = other.buffer_end_;
  }
  return *this;
}

FileByteSource::~FileByteSource() { close(); }

void FileByteSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_begin_ = buffer_end_ = 0;
}

std::expected<std::size_t, ImageError> FileByteSource::read(std::uint8_t* destination, std::size_t size) {
  if (size == 0) return 0;
  if (buffer_begin_ == buffer_end_) {
    if (fd_ < 0) return 0;
    // A large request bypasses the buffer: copying through it would only cost time.
    std::uint8_t* target = size >= buffer_.size() ? destination : buffer_.data();
    const std::size_t want = size >= buffer_.size() ? size : buffer_.size();
    ssize_t got;
    do {
      got = ::read(fd_, target, want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(ImageError{std::strerror(errno)});
    if (target == destination) return static_cast<std::size_t>(got);
    buffer_begin_ = 0;
    buffer_end_ = static_cast<std::size_t>(got);
    if (got == 0) return 0;
  }
  const std::size_t n = std::min(size, buffer_end_ - buffer_begin_);
  std::memcpy(destination, buffer_.data() + buffer_begin_, n);
  buffer_begin_ += n;
  return n;
}

std::expected<std::size_t, ImageError> MemoryByteSource::read(std::uint8_t* destination, std::size_t size) {
  const std::size_t n = std::min(size, bytes_.size() - position_);
  if (n != 0) std::memcpy(destination, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace vantel::image::codecs
