/*
 * Decodes Radiance HDR through the shared stb_image routine; the macros below pick that format and
 * float samples, so they must stay above the include.
 */
#include "platform/codecs/hdr_decoder.h"

#define STBI_ONLY_HDR
#define SINGLE_STB_FORMAT_NAME "Radiance HDR"
#define SINGLE_STB_FORMAT_FLOATS 1
#include "platform/codecs/stb_single_format.inc"

namespace vantel::platform {

std::expected<Picture, CodecError> decode_hdr(ByteSource& source, DecodeBudget& budget) {
  return decode_with_stb(source, budget, SINGLE_STB_FORMAT);
}

}  // namespace vantel::platform
