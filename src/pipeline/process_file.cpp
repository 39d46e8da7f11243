#include "pipeline/process_file.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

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

// Creates the output file, encodes the picture into it and closes it. Returns the first error of
// the three; an encoder that fails midway leaves on disk what was written.
std::expected<void, image::ImageError> write_output(const Picture& picture, const std::filesystem::path& output,
                                                    const BatchContext& context) {
  auto file = image::create_output_file(output);
  if (!file) return std::unexpected(file.error());
  const auto encoded = encode_by_format(picture, context, *file);
  // The buffered bytes are written out even after a failed encode; the file has failed already.
  const auto closed = file->close();
  if (!encoded) return encoded;
  return closed;
}

// What an encoder that refuses the picture leaves behind: the output file created or emptied, and
// nothing in it. The file has failed either way, so whether the creation succeeds does not matter.
void create_empty_output(const std::filesystem::path& output) {
  if (auto file = image::create_output_file(output)) (void)file->close();
}

// The output paths that workers are writing at this moment. Two inputs with one stem name one
// output file; were both workers to write it at once, the file would end up a mix of both
// encodings. A worker claims its path from creating the file to measuring it, so the workers of
// one path take turns and the file left is the whole encoding of the last one, and the size in
// its progress line is that of its own file. Paths are compared as built: the workers of one
// batch join their names onto the same output directory text.
class OutputPathsInUse {
 public:
  // Holds one path until destroyed.
  class Claim {
   public:
    Claim(OutputPathsInUse& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    ~Claim() { owner_.release(path_); }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    OutputPathsInUse& owner_;
    std::string path_;
  };

  // Waits while another worker holds `path`, then holds it.
  Claim claim(const std::filesystem::path& path) {
    std::string key = path.native();  // copied first: nothing may throw once the path is held
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !paths_.contains(key); });
    paths_.insert(key);
    return Claim(*this, std::move(key));
  }

 private:
  void release(const std::string& path) {
    {
      std::lock_guard lock(mutex_);
      paths_.erase(path);
    }
    // Waiters for other paths wake up and go back to sleep; collisions are rare enough.
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::unordered_set<std::string> paths_;
};

// One table for the process, so that even two batches in one process never share a file.
OutputPathsInUse& output_paths_in_use() {
  static OutputPathsInUse paths;
  return paths;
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
  if (encoder_refuses) {
    const auto claim = output_paths_in_use().claim(output);
    create_empty_output(output);
    return unwritable_output();
  }
  try {
    picture = apply_resize(std::move(*picture), context.resize);
    apply_watermark(*picture, context.watermark);
  } catch (const std::bad_alloc&) {
    // A resized picture too large for memory cannot be written either.
    return unwritable_output();
  }

  std::uint64_t output_bytes = 0;
  {
    const auto claim = output_paths_in_use().claim(output);
    try {
      if (!write_output(*picture, output, context)) return unwritable_output();
    } catch (const std::bad_alloc&) {
      return unwritable_output();
    }
    output_bytes = file_size_or_zero(output);
  }
  picture.reset();

  const std::uint64_t current = context.done_counter.fetch_add(1, std::memory_order_seq_cst) + 1;
  request::emit_event_to(context.event_sink, {.type = request::EVENT_PROGRESS,
                                              .current = current,
                                              .total = context.total,
                                              .input_bytes = input_bytes,
                                              .output_bytes = output_bytes,
                                              .file = text::path_to_text_lossy(output)});
  return FileWritten{input_bytes, output_bytes};
}

}  // namespace vantel::pipeline
