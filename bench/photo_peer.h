// What the photo benchmarks share: a photo-like test card, and the plainest decode of a JPEG
// file with libjpeg-turbo's own calls, the floor that the engine's decoding is measured against.
#pragma once

// jpeglib.h relies on size_t and FILE being declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "image/picture.h"

namespace vantel::bench {

// width x height interleaved 8-bit RGB: smooth gradients with some noise, so that no codec gets
// an easy ride. The same size and seed always give the same samples; another seed gives another
// noise over the same gradients, so that a corpus need not repeat one file.
inline std::vector<std::uint8_t> test_card_rgb(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 7) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
      const int base[3] = {static_cast<int>(x * 255 / width), static_cast<int>(y * 255 / height),
                           static_cast<int>((x + y) * 255 / (width + height))};
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
    }
  }
  return rgb;
}

// Decodes a JPEG file with libjpeg-turbo's defaults, a scanline at a time, into a PixelBuffer (so
// that both sides of a comparison pay the same for fresh memory). Throws std::runtime_error when
// the file cannot be opened.
inline image::PixelBuffer decode_jpeg_with_library(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  decompress.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompress);
  jpeg_stdio_src(&decompress, file);
  jpeg_read_header(&decompress, TRUE);
  jpeg_start_decompress(&decompress);
  const std::size_t row_bytes = std::size_t{decompress.output_width} * decompress.output_components;
  image::PixelBuffer pixels(row_bytes * decompress.output_height);
  while (decompress.output_scanline < decompress.output_height) {
    JSAMPROW row = pixels.data() + row_bytes * decompress.output_scanline;
    jpeg_read_scanlines(&decompress, &row, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  std::fclose(file);
  return pixels;
}

}  // namespace vantel::bench
