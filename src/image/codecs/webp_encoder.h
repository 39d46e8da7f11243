// WebP encoder: a picture of any layout to a lossless WebP file.
#pragma once

#include <cstdint>
#include <expected>

#include "image/codecs/byte_sink.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// The widest and tallest picture the WebP encoder accepts. libwebp's maximum is 16383.
constexpr std::uint32_t WEBP_MAX_SIDE = 16383;

// Encodes `picture` into `sink` as lossless WebP at libwebp's fastest lossless preset. Samples
// are reduced to 8 bits; gray is stored as colour with equal channels; alpha is kept, and the
// colour of fully transparent pixels is kept exactly as stored. Fails before writing anything
// when a side lies outside 1..WEBP_MAX_SIDE; fails with the sink's error when a write fails, or
// with the library's error.
std::expected<void, ImageError> encode_webp(const Picture& picture, ByteSink& sink);

}  // namespace vantel::image::codecs
