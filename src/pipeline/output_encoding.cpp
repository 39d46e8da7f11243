#include "pipeline/output_encoding.h"

#include "image/output_file.h"
#include "request/output_formats.h"

namespace vantel::pipeline {

using image::Picture;
using request::OutputFormat;

bool encoder_refuses_size(OutputFormat format, image::PictureSize size) {
  if (size.width == 0 || size.height == 0) return true;
  const std::uint32_t max_side = request::traits_of(format).max_side;
  return size.width > max_side || size.height > max_side;
}

std::expected<void, image::ImageError> write_output(const Picture& picture, const std::filesystem::path& output,
                                                    OutputFormat format, std::uint8_t quality) {
  auto file = image::create_output_file(output);
  if (!file) return std::unexpected(file.error());
  const auto encoded = request::traits_of(format).encode(picture, quality, *file);
  // The buffered bytes are written out even after a failed encode; the file has failed already.
  const auto closed = file->close();
  if (!encoded) return encoded;
  return closed;
}

void create_empty_output(const std::filesystem::path& output) {
  if (auto file = image::create_output_file(output)) (void)file->close();
}

}  // namespace vantel::pipeline
