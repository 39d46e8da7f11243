// ByteSink: the writing end that every encoder adapter pushes its bytes into.
//
// The engine writes into an OutputFile (image/output_file.h); MemoryByteSink collects the
// bytes in memory, for tests and for callers that want the encoded file as a value. A sink
// belongs to the one encoding call that writes it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "image/image_error.h"

namespace vantel::image::codecs {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Takes all of `bytes`, in order after everything written before; returns an error when they
  // cannot be written, after which the sink may hold any prefix of them.
  virtual std::expected<void, ImageError> write(std::span<const std::uint8_t> bytes) = 0;
};

class MemoryByteSink final : public ByteSink {
 public:
  // Appends the bytes; never fails (running out of memory throws std::bad_alloc).
  std::expected<void, ImageError> write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace vantel::image::codecs
