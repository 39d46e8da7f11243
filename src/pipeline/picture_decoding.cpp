#include "pipeline/picture_decoding.h"

#include "platform/codecs/decode_budget.h"
#include "platform/codecs/decoder.h"

namespace vantel::pipeline {

std::expected<platform::Picture, platform::CodecError> decode_picture_file(const std::filesystem::path& path) {
  auto opened = platform::open_image(path);
  if (!opened) return std::unexpected(opened.error());
  platform::DecodeBudget budget(platform::DECODE_ALLOC_LIMIT);
  return platform::decode_image(std::move(*opened), budget);
}

}  // namespace vantel::pipeline
