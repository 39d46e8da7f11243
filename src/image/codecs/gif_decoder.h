// GIF adapter over giflib.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the first frame of a GIF from `source`, always as rgba8 of the logical screen's size:
// the frame's pixels in place, its transparent colour and everything outside the frame fully
// transparent black. Reserves the raster in `budget` first. A file without any frame, a frame
// without a colour table, and damaged or truncated data give an ImageError.
std::expected<Picture, ImageError> decode_gif(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs
