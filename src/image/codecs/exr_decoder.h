// OpenEXR adapter over the OpenEXR library.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the data window of a single-part OpenEXR file from `source` as 32-bit float: rgba32f
// when the file has an A channel, else rgb32f. R, G and B that the file lacks read as 0 (A as 1);
// a luminance-only file (Y) gives gray in all three colour channels; luminance with chroma (Y with RY
// and BY subsampled 2 x 2, the usual form) is turned into RGB by the library's RGBA interface. A file with none of
// these channels, or with other subsampled channels, is refused. The header is checked by hand
// before the library opens the file: the raster and an estimate of the library's own working
// memory (its chunk table and chunk buffers, which follow the claimed sizes) are reserved in
// `budget` first, and the file's bytes count against it too. Damaged or truncated data gives an
// ImageError.
std::expected<Picture, ImageError> decode_exr(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
