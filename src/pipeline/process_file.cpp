#include "pipeline/process_file.h"

#include <new>
#include <optional>
#include <system_error>

#include "pipeline/output_naming.h"
#include "pipeline/picture_decoding.h"
#include "pipeline/resize_step.h"
#include "pipeline/watermark_step.h"
#include "image/codecs/jpeg_encoder.h"
#include "image/codecs/png_encoder.h"
#include "image/codecs/webp_encoder.h"
#include "image/output_file.h"
#include "text/path_text.h"
#include "image/resample.h"
#include "request/event.h"

namespace vantel::pipeline {

namespace {

using image::Picture;
using request::OutputFormat;

// The size of the file at `path`, following links; 0 when it cannot be measured.
std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

EngineError unreadable_input() { return error_from_message("image.unreadable"); }
EngineError unwritable_output() { return error_from_message("output.unwritable"); }

// Whether the encoder of `format` refuses a picture of this size before writing anything. Such a
// file fails all the same, so there is no point in resampling to a size that may not even fit in
// memory.
bool encoder_refuses_size(OutputFormat format, image::PictureSize size) {
  if (size.width == 0 || size.height == 0) return true;
  switch (format) {
    case OutputFormat::jpg: return size.width > image::codecs::JPEG_MAX_SIDE || size.height > image::codecs::JPEG_MAX_SIDE;
    case OutputFormat::webp: return size.width > image::codecs::WEBP_MAX_SIDE || size.height > image::codecs::WEBP_MAX_SIDE;
    case OutputFormat::png: return false;
  }
  return false;
}

std::expected<void, image::ImageError> encode_by_format(const Picture& picture, const BatchContext& context,
                                                           image::codecs::ByteSink& sink) {
  switch (context.format) {
    case OutputFormat::jpg: return image::codecs::encode_jpeg(picture, context.quality, sink);
    case OutputFormat::png: return image::codecs::encode_png(picture, sink);
    case OutputFormat::webp: return image::codecs::encode_webp(picture, sink);
  }
  return std::unexpected(image::ImageError{"unknown output format"});
}

// Creates the output file, encodes into it and closes it. An encoder that refuses the picture
// leaves an empty file; one that fails midway leaves what was written.
bool write_output(const Picture& picture, bool encoder_refuses, const std::filesystem::path& output,
                  const BatchContext& context) {
  // The system would take the name only up to a NUL byte and create some other file.
  if (output.native().find('\0') != std::string::npos) return false;
  auto file = image::create_output_file(output);
  if (!file) return false;
  const bool encoded = !encoder_refuses && encode_by_format(picture, context, *file).has_value();
  // The buffered bytes are written out even after a failed encode; the file has failed already.
  const bool closed = file->close().has_value();
  return encoded && closed;
}

}  // namespace

FileOutcome process_file(const BatchContext& context, std::uint64_t file_index,
                              const std::filesystem::path& input) {
  const std::uint64_t input_bytes = file_size_or_zero(input);

  std::optional<Picture> picture;
  try {
    auto decoded = decode_picture_file(input);  // the input is closed again when this returns
    if (!decoded) return unreadable_input();
    picture = std::move(*decoded);
  } catch (const std::bad_alloc&) {
    return unreadable_input();
  }

  const bool encoder_refuses = encoder_refuses_size(context.format, resized_size(*picture, context.resize));
  const std::filesystem::path output =
      build_output_path(context.output_dir, input, file_index, context.format, context.rename);
  try {
    if (!encoder_refuses) {
      picture = apply_resize(std::move(*picture), context.resize);
      apply_watermark(*picture, context.watermark);
    }
    if (!write_output(*picture, encoder_refuses, output, context)) return unwritable_output();
  } catch (const std::bad_alloc&) {
    // A resized picture too large for memory cannot be written either.
    return unwritable_output();
  }
  picture.reset();

  const std::uint64_t output_bytes = file_size_or_zero(output);
  const std::uint64_t current = context.done_counter.fetch_add(1, std::memory_order_seq_cst) + 1;
  request::emit_event({.type = request::EVENT_PROGRESS,
                       .current = current,
                       .total = context.total,
                       .input_bytes = input_bytes,
                       .output_bytes = output_bytes,
                       .file = text::path_to_text_lossy(output)});
  return FileWritten{input_bytes, output_bytes};
}

}  // namespace vantel::pipeline
