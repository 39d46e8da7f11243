#include "image/codecs/tga_decoder.h"

#define STBI_ONLY_TGA
#define SINGLE_STB_FORMAT_NAME "TGA"
#define SINGLE_STB_FORMAT_FLOATS 0
#include "image/codecs/stb_single_format.inc"

namespace vantel::image::codecs {

std::expected<Picture, ImageError> decode_tga(ByteSource& source, DecodeBudget& budget) {
  return decode_with_stb(source, budget, SINGLE_STB_FORMAT);
}

}  // namespace vantel::image::codecs
