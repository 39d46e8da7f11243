// Decoder for Radiance HDR (RGBE) files.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a Radiance HDR file of RGBE pixels into rgb32f: each sample is its mantissa times
// 2^(exponent - 136), and 0 where the exponent is 0. Reads scanlines stored flat, run-length
// encoded in the new form (per-channel runs) and in the old one (repeat markers 1, 1, 1, n), in
// any of the eight orientations that the resolution line can name. The FORMAT line may be absent;
// any format other than 32-bit_rle_rgbe is refused.
//
// The raster is reserved from `budget` before it is allocated and pixels are decoded straight
// into it; beyond it only a fixed read buffer and, for new-form runs, one scanline of at most
// 32767 RGBE pixels are held. Fails with an ImageError on a malformed header, a raster over the
// budget, runs that overrun their scanline, or data that ends before the last pixel.
std::expected<Picture, ImageError> decode_hdr(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
