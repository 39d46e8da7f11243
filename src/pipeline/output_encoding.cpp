/*
 * Encodes a finished picture into its output file with the requested format's encoder, or leaves
 * an empty output file when an encoder refuses the picture.
 */
#include "pipeline/output_encoding.h"

#include "image/output_file.h"
#include "request/output_formats.h"

namespace vantel::pipeline {

using image::Picture;
using request::OutputFormat;

std::expected<std::uint64_t, image::ImageError> write_output(const Picture& picture, const std::filesystem::path& output,
                                                    OutputFormat format, std::uint8_t quality) {
  auto file = image::create_output_file(output);
  if (!file) return std::unexpected(file.error());
  const auto encoded = request::traits_of(format).encode(picture, quality, *file);
  // The buffered bytes are written out even after a failed encode; the file has failed already.
  const auto closed = file->close();
  // The encoder's error is checked first, so it wins when both encoding and closing fail.
  if (!encoded) return std::unexpected(encoded.error());
  if (!closed) return std::unexpected(closed.error());
  // Read after close, so every buffered byte is counted.
  return file->bytes_written();
}

void create_empty_output(const std::filesystem::path& output) {
  // A failed creation or close is ignored.
  if (auto file = image::create_output_file(output)) (void)file->close();
}

}  // namespace vantel::pipeline
