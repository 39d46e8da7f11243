// The part of the stb_image adapters (BMP, TGA, Radiance HDR) that does not depend on which
// format stb_image was built for. Each of those adapters compiles its own stb_image instance
// that knows only its one format, so stb's signature sniffing can never pick another decoder.
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// The entry points of one single-format stb_image instance.
struct StbFormat {
  const char* name;
  // Reads the header: true with the size and channel count, false when the data is not this format.
  bool (*probe)(const std::uint8_t* data, int size, int* width, int* height, int* channels);
  // Decodes to `channels` channels of 8-bit samples, or of floats when `float_samples` is set;
  // nullptr on failure. The result is freed with `release`. Sets `ran_out` when the decoder
  // needed bytes past the end of the data, which it would otherwise have taken as zeros.
  void* (*load)(const std::uint8_t* data, int size, int* width, int* height, int channels, bool* ran_out);
  void (*release)(void* pixels);
  const char* (*failure_reason)();
  bool float_samples;
};

// Reads the whole source, reserves the raster for the probed size, then decodes with stb's
// allocations bounded by what remains of `budget`. A file that ends before its pixels do fails. Layout by channel count: 1 gray8, 2
// gray_alpha8, 3 rgb8, 4 rgba8; with float samples 3 gives rgb32f and 4 rgba32f.
std::expected<Picture, ImageError> decode_with_stb(ByteSource& source, DecodeBudget& budget, const StbFormat& format);

}  // namespace vantel::image::codecs
