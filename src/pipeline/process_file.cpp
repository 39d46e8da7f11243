#include "pipeline/process_file.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "pipeline/output_encoding.h"
#include "pipeline/output_naming.h"
#include "pipeline/picture_decoding.h"
#include "pipeline/resizing_receiver.h"
#include "pipeline/watermark_step.h"
#include "request/output_formats.h"
#include "request/event.h"
#include "text/path_text.h"

namespace vantel::pipeline {

namespace {

using image::Picture;

// The size of the file at `path`, following links; 0 when it cannot be measured.
std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// The output paths that workers are writing at this moment. Two inputs with one stem name one
// output file; were both workers to write it at once, the file would end up a mix of both
// encodings. A worker claims its path from creating the file to closing it, so the workers of
// one path take turns and the file left is the whole encoding of the last one; the size in its
// progress line is what its own encoding wrote. Paths are compared as built: the workers of one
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

  const request::Options& options = context.options;
  // The input is closed again when the decoding returns, before the output file is created.
  ResizingReceiver decoded(options.resize, request::traits_of(options.format).max_side);
  if (!decode_picture_file(input, decoded)) return EngineError::unreadable_image();

  const std::filesystem::path output =
      build_output_path(context.output_dir, input, file_index, options.format, options.rename);
  std::expected<std::uint64_t, image::ImageError> written;
  {
    std::expected<Picture, DecodedPictureFailure> picture = decoded.finish();
    if (!picture) {
      if (picture.error() == DecodedPictureFailure::encoder_refuses) {
        const auto claim = output_paths_in_use().claim(output);
        create_empty_output(output);
      }
      // A resized picture too large for memory cannot be written either.
      return EngineError::unwritable_output();
    }
    try {
      apply_watermark(*picture, options.watermark, context.watermark_cache);
      const auto claim = output_paths_in_use().claim(output);
      written = write_output(*picture, output, options.format, options.quality);
    } catch (const std::bad_alloc&) {
      // The watermark's copy, or an encoder's own memory.
      return EngineError::unwritable_output();
    }
  }  // the picture's memory goes back before the next file
  if (!written) return EngineError::unwritable_output();
  const std::uint64_t output_bytes = *written;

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
