// ByteSource: the reading end that every decoder adapter pulls its bytes from.
//
// FileByteSource reads an open file through an 8192-byte buffer and closes the file when it is
// destroyed; MemoryByteSource reads bytes already in memory (an ICO entry, a test fixture).
// A source belongs to the one decoding call that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "image/image_error.h"

namespace vantel::image::codecs {

constexpr std::size_t READ_BUFFER_SIZE = 8192;

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to `size` bytes into `destination`; returns how many were read, 0 only at the end of
  // the data, or an error when the underlying read fails.
  virtual std::expected<std::size_t, ImageError> read(std::uint8_t* destination, std::size_t size) = 0;

  // Reads exactly `size` bytes; an early end of the data is an error ("unexpected end of file").
  std::expected<void, ImageError> read_exact(std::uint8_t* destination, std::size_t size);

  // Reads everything that is left. Fails without reading further once more than `limit` bytes
  // would be needed, so a decoder can hold a whole file within its memory budget.
  std::expected<std::vector<std::uint8_t>, ImageError> read_all(std::uint64_t limit);
};

class FileByteSource final : public ByteSource {
 public:
  // Opens the file for reading; fails with the system's message when it cannot be opened, and
  // with a message of its own for a directory or a character or block device.
  static std::expected<FileByteSource, ImageError> open(const std::filesystem::path& path);

  FileByteSource(FileByteSource&& other) noexcept;
  FileByteSource& operator=(FileByteSource&& other) noexcept;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  ~FileByteSource() override;

  std::expected<std::size_t, ImageError> read(std::uint8_t* destination, std::size_t size) override;
  // Closes the file now; later reads report the end of the data.
  void close();

 private:
  explicit FileByteSource(int fd);
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_begin_ = 0;
  std::size_t buffer_end_ = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::expected<std::size_t, ImageError> read(std::uint8_t* destination, std::size_t size) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace vantel::image::codecs
