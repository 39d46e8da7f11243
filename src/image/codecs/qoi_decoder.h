// QOI adapter over the reference qoi.h.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a QOI file from `source`: rgb8 or rgba8 by the header's channel count. Reserves the
// raster in `budget` first; the file's bytes and qoi.h's own pixel buffer count against what
// remains. A bad header or a missing end marker (a truncated file) gives an ImageError.
std::expected<Picture, ImageError> decode_qoi(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
