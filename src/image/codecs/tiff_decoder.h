// TIFF adapter over libtiff.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/picture_receiver.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the first image of a TIFF from `source`. 8- and 16-bit unsigned gray, gray with alpha,
// RGB and RGBA stored pixel-interleaved keep their layout (16-bit samples in native byte order;
// min-is-white gray is inverted to min-is-black); 12-bit ones become 16-bit, scaled so that 4095
// is 65535. IEEE floating-point samples of 16, 32 or 64 bits become rgb32f, or rgba32f with alpha;
// float gray is spread over R, G and B. Every other variant libtiff can read (palette, bilevel,
// YCbCr, CMYK, planar, premultiplied alpha) becomes gray8/gray_alpha8 for gray photometrics, else
// rgb8, or rgba8 when the file has alpha. Rows come in storage order; the Orientation tag is not
// applied. Reserves the raster in `budget` first; the file's bytes, the strip buffers and each of
// libtiff's single allocations are bounded by what remains. Damaged or truncated data gives an
// ImageError. A file stored in strips whose samples keep their layout, or are only widened,
// inverted or turned into floats, hands its rows to `receiver` as each strip is decoded, from the
// top; tiled files and the variants that go through the RGBA conversion are decoded whole and
// handed over with take_whole.
std::expected<void, ImageError> decode_tiff(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver);

// The same into a whole picture.
std::expected<Picture, ImageError> decode_tiff(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
