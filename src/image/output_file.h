// OutputFile: one output image file, written through a buffer of OUTPUT_BUFFER_SIZE bytes.
//
// Encoders write into it as a codecs::ByteSink; small writes collect in the buffer so the file receives
// few large writes. The owner calls close() to write out what is left and learn whether the file
// is complete. Creating, writing and closing all fail with an ImageError whose message carries the
// system's text and errno value (os_error_text). An OutputFile belongs to the one worker call that
// created it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

#include "image/codecs/byte_sink.h"

namespace vantel::image {

constexpr std::size_t OUTPUT_BUFFER_SIZE = 8192;

class OutputFile final : public codecs::ByteSink {
 public:
  // Takes ownership of a descriptor already open for writing. For tests that need a file whose
  // writes fail (/dev/full).
  static OutputFile adopt_descriptor(int fd);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Writes out the buffer and closes the file when close() was not called; errors are ignored.
  ~OutputFile() override;

  // Buffers `bytes`: a write that does not fit into the free room first sends the buffered bytes
  // to the file, and one of at least OUTPUT_BUFFER_SIZE bytes then goes to the file directly.
  // Returns an error carrying the system's message when a write to the file fails; bytes the
  // file did not take stay buffered. Fails after close().
  std::expected<void, ImageError> write(std::span<const std::uint8_t> bytes) override;

  // Writes the buffered bytes to the file and closes it. Returns the error of that last write, or
  // else of closing; the descriptor is closed in every case. A second call does nothing.
  std::expected<void, ImageError> close();

  // The bytes the file has taken so far: after a successful close(), its size.
  std::uint64_t bytes_written() const { return written_; }

 private:
  friend std::expected<OutputFile, ImageError> create_output_file(const std::filesystem::path&);
  explicit OutputFile(int fd);
  // Sends the buffered bytes to the file; on failure keeps the bytes the file did not take and
  // returns the write error.
  std::expected<void, ImageError> flush_buffer();

  int fd_ = -1;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t written_ = 0;
};

// Opens `path` for writing, creating it (mode 0666 before the umask) or emptying it. A symbolic
// link at `path` is refused rather than followed, so a link planted in the output directory
// cannot redirect the write elsewhere, and the open never waits: a FIFO that nobody reads fails
// at once (ENXIO) instead of blocking until a reader comes. Returns an error with the system's
// reason when the file cannot be opened (missing directory, a directory of that name, no access,
// a link, a NUL byte in the name); an existing file is then left untouched.
std::expected<OutputFile, ImageError> create_output_file(const std::filesystem::path& path);

}  // namespace vantel::image
