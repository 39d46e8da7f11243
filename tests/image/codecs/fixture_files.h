// Reading the committed decoder fixtures and decoding bytes held in memory, whole, through one
// decoder; and reading back the samples of the decoded picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/codecs/byte_source.h"
#include "image/codecs/decode_budget.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::image::codecs::testing {

inline std::filesystem::path fixture_path(const std::string& name) {
  return std::filesystem::path(VANTEL_FIXTURES_DIR) / name;
}

// The bytes of tests/fixtures/<name>; fails the calling test when the file is missing, so that a
// mistyped name does not pass as an empty (and so refused) file.
inline std::vector<std::uint8_t> fixture_bytes(const std::string& name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of tests/fixtures/own/<name>, the fixtures of the decoders written here.
inline std::vector<std::uint8_t> own_fixture(const std::string& name) { return fixture_bytes("own/" + name); }

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

using DecodeFunction = std::expected<Picture, ImageError> (*)(ByteSource&, DecodeBudget&);

inline std::expected<Picture, ImageError> decode_bytes(DecodeFunction decode, std::span<const std::uint8_t> bytes,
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

// The samples of pixel (x, y) of an 8- or 16-bit picture, widened so that both read alike.
inline std::vector<std::uint32_t> pixel_at(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  std::vector<std::uint32_t> samples;
  for (int c = 0; c < channel_count(picture.layout); ++c) {
    samples.push_back(static_cast<std::uint32_t>(sample_at(picture, x, y, c)));
  }
  return samples;
}

}  // namespace vantel::image::codecs::testing
