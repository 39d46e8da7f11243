// JPEG encoder: a picture of any layout to a baseline JPEG file with a JFIF header.
#pragma once

#include <cstdint>
#include <expected>

#include "image/codecs/byte_sink.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// The widest and tallest picture the JPEG encoder accepts. The format allows 65535, but
// libjpeg-turbo refuses anything above 65500.
constexpr std::uint32_t JPEG_MAX_SIDE = 65500;

// Encodes `picture` into `sink` as an 8-bit baseline sequential JPEG: gray layouts as one
// component, colour layouts as Y, Cb, Cr (identifiers 1, 2, 3, no chroma subsampling); alpha is
// dropped without blending and 16-bit and float samples are reduced to 8 bits. Standard Huffman
// tables, no restart markers. Quantisation tables 0 (Y) and 1 (Cb, Cr) are the example tables of
// the JPEG standard's Annex K scaled by `quality`, which is first brought into 1..100 (0 counts
// as 1). Fails before writing anything when a side lies outside 1..JPEG_MAX_SIDE; fails with the
// sink's error when a write fails, or with the library's message.
std::expected<void, ImageError> encode_jpeg(const Picture& picture, std::uint8_t quality, ByteSink& sink);

}  // namespace vantel::image::codecs
