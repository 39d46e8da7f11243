// JPEG adapter over libjpeg-turbo.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/picture_receiver.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a JPEG from `source`, streaming it through the source's buffer. Layout gray8 for
// one-component files, rgb8 for everything else; CMYK and YCCK files are converted to rgb8
// (Adobe's inverted CMYK when the file carries an Adobe marker). Reserves the raster in `budget`
// first; libjpeg's whole-picture buffers (the coefficients of a progressive or multi-scan file)
// are capped by what remains, and a file that needs more fails with the decoding memory limit
// error. Damaged or truncated data, or a file whose data ends early, gives an ImageError.
// Rows go to `receiver` as they are decoded, from the top.
std::expected<void, ImageError> decode_jpeg(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver);

// The same into a whole picture.
std::expected<Picture, ImageError> decode_jpeg(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
