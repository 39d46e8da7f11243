#include "image/codecs/hdr_decoder.h"

#define STBI_ONLY_HDR
#define SINGLE_STB_FORMAT_NAME "Radiance HDR"
#define SINGLE_STB_FORMAT_FLOATS 1
#include "image/codecs/stb_single_format.inc"

namespace vantel::image::codecs {

std::expected<Picture, ImageError> decode_hdr(ByteSource& source, DecodeBudget& budget) {
  return decode_with_stb(source, budget, SINGLE_STB_FORMAT);
}

}  // namespace vantel::image::codecs
