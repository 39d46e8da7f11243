// OpenEXR adapter over the OpenEXR library.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the data window of the first part of an OpenEXR file from `source`, reading every
// channel as 32-bit float: rgba32f when the file has an A channel, else rgb32f. R, G and B that
// the file lacks read as 0 (A as 1); a luminance-only file (Y) gives gray in all three colour
// channels; a file with neither R, G, B nor Y, or with subsampled channels, is refused. Reserves
// the raster in `budget` first; the file's bytes count against what remains (the library offers
// no bound on its own working memory). Damaged or truncated data gives an ImageError.
std::expected<Picture, ImageError> decode_exr(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
