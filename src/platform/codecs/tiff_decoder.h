// TIFF adapter over libtiff.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes the first image of a TIFF from `source`. 8- and 16-bit unsigned gray, gray with alpha,
// RGB and RGBA stored pixel-interleaved keep their layout (16-bit samples in native byte order;
// min-is-white gray is inverted to min-is-black). Every other variant libtiff can read (palette,
// bilevel, YCbCr, CMYK, planar, premultiplied alpha) becomes gray8/gray_alpha8 for gray
// photometrics, else rgb8, or rgba8 when the file has alpha. Rows come in storage order; the
// Orientation tag is not applied. Reserves the raster in `budget` first; the file's bytes, the
// strip buffers and libtiff's single allocations are bounded by what remains. Damaged or
// truncated data gives a CodecError.
std::expected<Picture, CodecError> decode_tiff(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
