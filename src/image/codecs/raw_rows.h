// Reading a raster that the file stores row by row exactly as the picture keeps it, sample for
// sample, into a receiver: binary PNM and farbfeld.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>

#include "image/codecs/picture_receiver.h"
#include "image/image_error.h"

namespace vantel::image::codecs {

// About this many bytes of rows are read at once when the receiver keeps the picture whole: few
// enough system calls that their cost vanishes, while the samples are still in the cache when
// they are converted.
constexpr std::size_t RAW_ROWS_READ_BYTES = std::size_t{1} << 19;

// Fills the `height` rows of `row_bytes` each from `read_exact(destination, size)`, then hands
// each group of rows to `convert(bytes, row_count)` to turn them into the picture's samples in
// place. Rows are read a group at a time straight into the picture when the receiver keeps it
// whole, else one at a time into the receiver's rows. Stops at the first failed read; `convert`
// does not fail, so a decoder that checks samples keeps what it found for after the last read.
template <class ReadExact, class Convert>
std::expected<void, ImageError> read_raw_rows(PictureReceiver& receiver, std::uint32_t height, std::size_t row_bytes,
                                              ReadExact&& read_exact, Convert&& convert) {
  std::uint8_t* const raster = receiver.all_rows();
  const std::uint32_t rows_per_read =
      raster == nullptr ? 1u
                        : static_cast<std::uint32_t>(std::clamp<std::size_t>(RAW_ROWS_READ_BYTES / row_bytes, 1, height));
  for (std::uint32_t y = 0; y < height; y += rows_per_read) {
    const std::uint32_t rows = std::min(rows_per_read, height - y);
    std::uint8_t* const bytes = raster != nullptr ? raster + std::size_t{y} * row_bytes : receiver.row(y);
    if (auto read = read_exact(bytes, std::size_t{rows} * row_bytes); !read) return std::unexpected(read.error());
    convert(bytes, rows);
  }
  return {};
}

}  // namespace vantel::image::codecs
