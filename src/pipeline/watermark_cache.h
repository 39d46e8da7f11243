// The watermark of one batch, decoded once and fitted once per size.
//
// Every file of a batch draws the same watermark file, fitted into a box that depends on the
// file's picture. Reading and decoding that file again for each of up to 5000 files costs more
// than many of the files themselves, and a watermark that is cheap to store but costly to fit
// (a few bytes of Radiance HDR claiming millions of pixels) would cost its whole resize each time.
// So the cache decodes the file when the first picture needs it and keeps the decoded picture for
// the rest of the batch, and keeps each fitted size it makes while their total stays under a bound.
//
// One cache belongs to one batch and is shared by all its worker threads: every member may be
// called from any thread at once. The pictures it hands out are shared and never change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "image/picture.h"

namespace vantel::pipeline {

// Decodes a watermark file into its full picture, or nothing when it cannot be read.
using WatermarkLoader = std::function<std::optional<image::Picture>(const std::filesystem::path&)>;

// The real loader: decode_picture_file under a fresh decoding limit, the picture kept whole in
// the decoder's layout. Nothing for a file that cannot be opened or decoded, or a picture over the
// limit.
std::optional<image::Picture> decode_watermark_file(const std::filesystem::path& path);

// The total size of the fitted watermarks a cache keeps by default. Fitted watermarks are a fifth
// of their picture's shorter side square at most, so this holds many sizes of even large photos.
inline constexpr std::uint64_t WATERMARK_CACHE_BYTES = std::uint64_t{64} << 20;

class WatermarkCache {
 public:
  // A cache of the watermark at `path`; nothing is read until fitted() is first called.
  explicit WatermarkCache(std::filesystem::path path, WatermarkLoader loader = decode_watermark_file,
                          std::uint64_t byte_bound = WATERMARK_CACHE_BYTES);

  WatermarkCache(const WatermarkCache&) = delete;
  WatermarkCache& operator=(const WatermarkCache&) = delete;

  // The watermark fitted into a box x box square keeping its aspect ratio (every side at least 1),
  // as 8-bit RGBA. Null when there is nothing to draw: the file cannot be read, the resize would
  // take the file past the decoding limit, or memory for it runs out. The first call loads the
  // file, once for the cache's life, whatever the outcome; a size is fitted the first time it is
  // asked for and kept while the kept sizes stay within the byte bound, so that later calls (on
  // any thread) share it. Beyond the bound a size is fitted anew for each call. A size that ran
  // out of memory is not remembered, so a later call tries it again. Throws only what the loader
  // throws besides std::bad_alloc.
  std::shared_ptr<const image::Picture> fitted(std::uint32_t box);

 private:
  using Fitted = std::shared_ptr<const image::Picture>;

  const image::Picture* source();

  std::filesystem::path path_;
  WatermarkLoader loader_;
  std::uint64_t byte_bound_;

  std::once_flag loaded_;
  std::optional<image::Picture> source_;

  std::mutex mutex_;
  // Keyed by fitted width and height: several boxes can give one size. An entry is made before
  // its fit starts, so that a second worker asking for the same size waits for the first one's
  // picture instead of fitting it too.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_future<Fitted>> sizes_;
  std::uint64_t kept_bytes_ = 0;
};

}  // namespace vantel::pipeline
