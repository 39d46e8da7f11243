// Decoder for Windows and OS/2 bitmap files (BMP).
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a BMP file: stored bottom-up or top-down; 1, 2, 4 or 8 bits with a palette,
// uncompressed or (4 and 8 bits) run-length encoded; 16 or 32 bits with or without bit fields
// (alpha bit fields included); 24 bits; behind any info header from the OS/2 core header to V5.
//
// Layout: rgba8 when the pixels carry alpha (an alpha bit field, or 32 bits without bit fields,
// whose fourth byte is alpha unless it is 0 in every pixel, which then means opaque), else rgb8.
// Pixels that the escapes of a run-length encoded file skip get palette entry 0; palette indices
// past the palette give black.
//
// The raster is reserved from `budget` before it is allocated and the pixels are decoded straight
// into it; beyond it only a fixed read buffer is held. Fails with an ImageError on a malformed or
// unsupported header, a raster over the budget, or data that ends before the last pixel.
std::expected<Picture, ImageError> decode_bmp(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
