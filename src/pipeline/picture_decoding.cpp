#include "pipeline/picture_decoding.h"

#include <new>

#include "image/codecs/decode_budget.h"
#include "image/codecs/decoder.h"

namespace vantel::pipeline {

std::expected<void, image::ImageError> decode_picture_file(const std::filesystem::path& path,
                                                           image::codecs::PictureReceiver& receiver) {
  // Decoding turns running out of memory into its own error; opening may run out too (its read
  // buffer), which is this file's failure all the same.
  try {
    auto opened = image::codecs::open_image(path);
    if (!opened) return std::unexpected(opened.error());
    image::codecs::DecodeBudget budget(image::codecs::DECODE_ALLOC_LIMIT);
    return image::codecs::decode_image(std::move(*opened), budget, receiver);
  } catch (const std::bad_alloc&) {
    return std::unexpected(image::ImageError{"out of memory while opening"});
  }
}

std::expected<image::Picture, image::ImageError> decode_picture_file(const std::filesystem::path& path) {
  return image::codecs::decode_whole(
      [&](image::codecs::PictureReceiver& receiver) { return decode_picture_file(path, receiver); });
}

}  // namespace vantel::pipeline
