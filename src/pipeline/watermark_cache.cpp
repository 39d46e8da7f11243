#include "pipeline/watermark_cache.h"

#include <expected>
#include <new>

#include "image/composite.h"
#include "image/resample.h"
#include "pipeline/picture_decoding.h"
#include "pipeline/resize_step.h"

namespace vantel::pipeline {

namespace {

enum class FitFailure { over_limit, out_of_memory };

// The source fitted to `target` and made 8-bit RGBA: the same resampler call that the per-file
// worker's receiver makes on a whole picture, which gives the samples of a row-streamed fit too.
std::expected<std::shared_ptr<const image::Picture>, FitFailure> fit(const image::Picture& source,
                                                                      image::PictureSize target) {
  const image::PictureSize size{source.width, source.height};
  // The watermark passes the same memory test as any picture about to be resized.
  if (!resize_within_limit(size, source.layout, target)) return std::unexpected(FitFailure::over_limit);
  try {
    if (target == size) return std::make_shared<const image::Picture>(image::convert_to_rgba8(source));
    const image::Picture resized = image::resize_to_size(source, target.width, target.height);
    return std::make_shared<const image::Picture>(image::convert_to_rgba8(resized));
  } catch (const std::bad_alloc&) {
    return std::unexpected(FitFailure::out_of_memory);
  }
}

}  // namespace

std::optional<image::Picture> decode_watermark_file(const std::filesystem::path& path) {
  auto decoded = decode_picture_file(path);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

WatermarkCache::WatermarkCache(std::filesystem::path path, WatermarkLoader loader, std::uint64_t byte_bound)
    : path_(std::move(path)), loader_(std::move(loader)), byte_bound_(byte_bound) {}

const image::Picture* WatermarkCache::source() {
  std::call_once(loaded_, [this] {
    try {
      source_ = loader_(path_);
    } catch (const std::bad_alloc&) {
      // Remembered like an unreadable file: the batch goes on without a watermark.
      source_.reset();
    }
  });
  return source_ ? &*source_ : nullptr;
}

std::shared_ptr<const image::Picture> WatermarkCache::fitted(std::uint32_t box) {
  const image::Picture* kept = source();
  if (kept == nullptr) return nullptr;
  const image::PictureSize target = image::fit_size(kept->width, kept->height, box, box);
  const std::pair key{target.width, target.height};
  const std::uint64_t bytes = image::raster_bytes(target.width, target.height, image::PixelLayout::rgba8);

  std::promise<Fitted> promise;
  bool keeping = false;
  {
    std::unique_lock lock(mutex_);
    if (const auto found = sizes_.find(key); found != sizes_.end()) {
      const std::shared_future<Fitted> shared = found->second;
      lock.unlock();
      return shared.get();
    }
    if (bytes <= byte_bound_ - kept_bytes_) {
      keeping = true;
      kept_bytes_ += bytes;
      sizes_.emplace(key, promise.get_future().share());
    }
  }

  auto made = fit(*kept, target);
  if (!keeping) return made ? *made : nullptr;

  Fitted result = made ? *made : nullptr;
  if (!made) {
    std::lock_guard lock(mutex_);
    kept_bytes_ -= bytes;
    // Running out of memory may pass; a size over the decoding limit stays over it.
    if (made.error() == FitFailure::out_of_memory) sizes_.erase(key);
  }
  promise.set_value(result);
  return result;
}

}  // namespace vantel::pipeline
