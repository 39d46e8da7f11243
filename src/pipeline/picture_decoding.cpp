#include "pipeline/picture_decoding.h"

#include "image/codecs/decode_budget.h"
#include "image/codecs/decoder.h"

namespace vantel::pipeline {

std::expected<void, image::ImageError> decode_picture_file(const std::filesystem::path& path,
                                                           image::codecs::PictureReceiver& receiver) {
  auto opened = image::codecs::open_image(path);
  if (!opened) return std::unexpected(opened.error());
  image::codecs::DecodeBudget budget(image::codecs::DECODE_ALLOC_LIMIT);
  return image::codecs::decode_image(std::move(*opened), budget, receiver);
}

std::expected<image::Picture, image::ImageError> decode_picture_file(const std::filesystem::path& path) {
  auto opened = image::codecs::open_image(path);
  if (!opened) return std::unexpected(opened.error());
  image::codecs::DecodeBudget budget(image::codecs::DECODE_ALLOC_LIMIT);
  return image::codecs::decode_image(std::move(*opened), budget);
}

}  // namespace vantel::pipeline
