// Reading the committed decoder fixtures and decoding them from memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/codecs/byte_source.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs::testing {

inline std::filesystem::path fixture_path(const std::string& name) {
  return std::filesystem::path(VANTEL_FIXTURES_DIR) / name;
}

inline std::vector<std::uint8_t> fixture_bytes(const std::string& name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using DecodeFunction = std::expected<Picture, ImageError> (*)(ByteSource&, DecodeBudget&);

inline std::expected<Picture, ImageError> decode_bytes(DecodeFunction decode, const std::vector<std::uint8_t>& bytes,
                                                       std::uint64_t limit = DECODE_ALLOC_LIMIT) {
  MemoryByteSource source(bytes);
  DecodeBudget budget(limit);
  return decode(source, budget);
}

// Sample `channel` of pixel (x, y), whatever the sample type, as a double.
inline double sample_at(const Picture& picture, std::uint32_t x, std::uint32_t y, int channel) {
  const std::size_t index = (std::size_t{y} * picture.width + x) * channel_count(picture.layout) + channel;
  switch (sample_type(picture.layout)) {
    case SampleType::u8: return picture.samples<std::uint8_t>()[index];
    case SampleType::u16: return picture.samples<std::uint16_t>()[index];
    case SampleType::f32: return picture.samples<float>()[index];
  }
  return 0;
}

}  // namespace vantel::image::codecs::testing
