#include "pipeline/output_encoding.h"

#include "image/codecs/jpeg_encoder.h"
#include "image/codecs/png_encoder.h"
#include "image/codecs/webp_encoder.h"
#include "image/output_file.h"

namespace vantel::pipeline {

namespace {

using image::Picture;
using request::OutputFormat;

std::expected<void, image::ImageError> encode_by_format(const Picture& picture, OutputFormat format,
                                                           std::uint8_t quality, image::codecs::ByteSink& sink) {
  switch (format) {
    case OutputFormat::jpg: return image::codecs::encode_jpeg(picture, quality, sink);
    case OutputFormat::png: return image::codecs::encode_png(picture, sink);
    case OutputFormat::webp: return image::codecs::encode_webp(picture, sink);
  }
  return std::unexpected(image::ImageError{"unknown output format"});
}

}  // namespace

bool encoder_refuses_size(OutputFormat format, image::PictureSize size) {
  if (size.width == 0 || size.height == 0) return true;
  switch (format) {
    case OutputFormat::jpg: return size.width > image::codecs::JPEG_MAX_SIDE || size.height > image::codecs::JPEG_MAX_SIDE;
    case OutputFormat::webp: return size.width > image::codecs::WEBP_MAX_SIDE || size.height > image::codecs::WEBP_MAX_SIDE;
    case OutputFormat::png: return false;
  }
  return false;
}

std::expected<void, image::ImageError> write_output(const Picture& picture, const std::filesystem::path& output,
                                                    OutputFormat format, std::uint8_t quality) {
  auto file = image::create_output_file(output);
  if (!file) return std::unexpected(file.error());
  const auto encoded = encode_by_format(picture, format, quality, *file);
  // The buffered bytes are written out even after a failed encode; the file has failed already.
  const auto closed = file->close();
  if (!encoded) return encoded;
  return closed;
}

void create_empty_output(const std::filesystem::path& output) {
  if (auto file = image::create_output_file(output)) (void)file->close();
}

}  // namespace vantel::pipeline
