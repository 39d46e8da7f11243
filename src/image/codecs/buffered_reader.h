// BufferedReader: small, fast reads out of a ByteSource for the decoders that walk their input a
// few bytes at a time (BMP, TGA, Radiance HDR, QOI).
//
// It holds one fixed buffer of its own and nothing that grows with the file. Once the source is
// exhausted or a read fails, every request for more bytes fails; nothing waits for bytes that
// will never come. One reader belongs to the one decoding call that reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"

namespace vantel::image::codecs {

class BufferedReader {
 public:
  // The most bytes one take() may ask for.
  static constexpr std::size_t MAX_TAKE = 64;

  explicit BufferedReader(ByteSource& source) : source_(source) {}
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // The next byte, consumed; -1 at the end of the data or once a read has failed.
  int next() {
    if (begin_ == end_ && !refill(1)) return -1;
    return buffer_[begin_++];
  }

  // Points at the next `count` bytes (at most MAX_TAKE) and consumes them; the pointer stays valid
  // until the next call on the reader. nullptr when fewer bytes are left or a read failed.
  const std::uint8_t* take(std::size_t count) {
    if (end_ - begin_ < count && !refill(count)) return nullptr;
    const std::uint8_t* bytes = buffer_.data() + begin_;
    begin_ += count;
    return bytes;
  }

  // Reads exactly `size` bytes into `destination`; fails with end_error() when the data stops early.
  std::expected<void, ImageError> read_exact(std::uint8_t* destination, std::size_t size);

  // Passes over `count` bytes; fails with end_error() when the data stops early.
  std::expected<void, ImageError> skip(std::uint64_t count);

  // The error for data that stopped too early: the failed read's own if there was one.
  ImageError end_error() const { return failure_.value_or(ImageError{"unexpected end of file"}); }

 private:
  // Makes at least `wanted` bytes available, moving what is left to the front first. False when
  // the source ends (or fails) before that.
  bool refill(std::size_t wanted);

  ByteSource& source_;
  std::array<std::uint8_t, READ_BUFFER_SIZE> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  std::optional<ImageError> failure_;
};

}  // namespace vantel::image::codecs
