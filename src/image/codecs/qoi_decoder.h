// Decoder for QOI ("Quite OK Image") files.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes a QOI file: rgb8 or rgba8 by the header's channel count (the colour-space byte, 0 or 1,
// does not change the samples). The raster is reserved from `budget` before it is allocated and
// pixels are decoded straight into it; beyond it only a fixed read buffer is held. Fails with an
// ImageError on a bad header, a raster over the budget, data that ends before the last pixel, or
// a missing end marker after it.
std::expected<Picture, ImageError> decode_qoi(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
