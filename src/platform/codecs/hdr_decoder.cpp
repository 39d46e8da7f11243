#include "platform/codecs/hdr_decoder.h"

#include "platform/codecs/budgeted_heap.h"
#include "platform/codecs/stb_decoding.h"

// A private stb_image instance that knows Radiance HDR alone.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#define STBI_MALLOC(size) ::vantel::platform::budgeted_malloc(size)
#define STBI_REALLOC(block, size) ::vantel::platform::budgeted_realloc(block, size)
#define STBI_FREE(block) ::vantel::platform::budgeted_free(block)
#include <stb_image.h>

namespace vantel::platform {

namespace {

bool probe(const std::uint8_t* data, int size, int* width, int* height, int* channels) {
  return stbi_info_from_memory(data, size, width, height, channels) != 0;
}

void* load(const std::uint8_t* data, int size, int* width, int* height, int channels) {
  int channels_in_file = 0;
  return stbi_loadf_from_memory(data, size, width, height, &channels_in_file, channels);
}

void release(void* pixels) { stbi_image_free(pixels); }

const char* failure_reason() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr ? reason : "decoding failed";
}

constexpr StbFormat HDR_FORMAT{"Radiance HDR", probe, load, release, failure_reason, true};

}  // namespace

std::expected<Picture, CodecError> decode_hdr(ByteSource& source, DecodeBudget& budget) {
  return decode_with_stb(source, budget, HDR_FORMAT);
}

}  // namespace vantel::platform
