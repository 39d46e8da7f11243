/*
 * Implements BufferedReader's buffer handling. refill compacts unread bytes to the front and tops
 * the buffer up from the source; read_exact drains the buffer and reads the rest straight from the
 * source; skip consumes what is buffered and refills until the count is used up. An error or end
 * of data is remembered and fails every later request.
 */
#include "image/codecs/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace vantel::image::codecs {

bool BufferedReader::refill(std::size_t wanted) {
  const std::size_t left = end_ - begin_;
  // Compacting first puts the unread bytes at index 0, so a take() of up to MAX_TAKE bytes ends up
  // contiguous in the buffer.
  if (left > 0 && begin_ > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, left);
  begin_ = 0;
  end_ = left;
  while (end_ < wanted) {
    if (failure_ || at_end_) return false;
    auto got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (!got) {
      failure_ = got.error();
      return false;
    }
    if (*got == 0) {
      at_end_ = true;
      return false;
    }
    end_ += *got;
  }
  return true;
}

std::expected<void, ImageError> BufferedReader::read_exact(std::uint8_t* destination, std::size_t size) {
  const std::size_t buffered = std::min(size, end_ - begin_);
  std::memcpy(destination, buffer_.data() + begin_, buffered);
  begin_ += buffered;
  if (buffered == size) return {};
  if (failure_ || at_end_) return std::unexpected(end_error());
  // Large reads go straight from the source into their destination.
  auto read = source_.read_exact(destination + buffered, size - buffered);
  if (!read) {
    // After a direct read fails, the reader counts as ended, so later calls fail at once instead
    // of reading again.
    at_end_ = true;
    return read;
  }
  return {};
}

std::expected<void, ImageError> BufferedReader::skip(std::uint64_t count) {
  for (;;) {
    const std::uint64_t buffered = std::min<std::uint64_t>(count, end_ - begin_);
    begin_ += static_cast<std::size_t>(buffered);
    count -= buffered;
    if (count == 0) return {};
    if (!refill(1)) return std::unexpected(end_error());
  }
}

}  // namespace vantel::image::codecs
