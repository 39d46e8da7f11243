// JPEG adapter over libjpeg-turbo.
#pragma once

#include <expected>

#include "platform/codecs/byte_source.h"
#include "platform/codecs/codec_error.h"
#include "platform/codecs/decode_budget.h"
#include "platform/picture.h"

namespace vantel::platform {

// Decodes a JPEG from `source`, streaming it through the source's buffer. Layout gray8 for
// one-component files, rgb8 for everything else; CMYK and YCCK files are converted to rgb8
// (Adobe's inverted CMYK when the file carries an Adobe marker). Reserves the raster in `budget`
// first; libjpeg's memory is capped by what remains. Damaged or truncated data, or a file whose
// data ends early, gives a CodecError.
std::expected<Picture, CodecError> decode_jpeg(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::platform
