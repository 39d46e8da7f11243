// Fuzz target for one picture decoder, chosen at build time by VANTEL_FUZZ_DECODER (decode_png,
// decode_jpeg, ...). The input is the whole file. Any outcome is fine except a crash, a hang, a
// leak, a sanitizer report, or a picture whose raster does not match its header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>

#include "image/codecs/bmp_decoder.h"
#include "image/codecs/byte_source.h"
#include "image/codecs/dds_decoder.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/exr_decoder.h"
#include "image/codecs/farbfeld_decoder.h"
#include "image/codecs/gif_decoder.h"
#include "image/codecs/hdr_decoder.h"
#include "image/codecs/ico_decoder.h"
#include "image/codecs/jpeg_decoder.h"
#include "image/codecs/png_decoder.h"
#include "image/codecs/pnm_decoder.h"
#include "image/codecs/qoi_decoder.h"
#include "image/codecs/tga_decoder.h"
#include "image/codecs/tiff_decoder.h"
#include "image/codecs/webp_decoder.h"

#ifndef VANTEL_FUZZ_DECODER
#error "VANTEL_FUZZ_DECODER names the decoder function to fuzz"
#endif

namespace {

using namespace vantel::image;

// A smaller limit than the engine's keeps every run quick: a tiny file can claim a large raster,
// and some decoders fill in what the file lacks. Each decoder still has to refuse what does not
// fit before it allocates.
constexpr std::uint64_t FUZZ_DECODE_LIMIT = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  codecs::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  codecs::DecodeBudget budget(FUZZ_DECODE_LIMIT);
  try {
    auto picture = codecs::VANTEL_FUZZ_DECODER(source, budget);
    if (!picture) return 0;
    // A decoded picture is never empty and its samples are exactly its raster.
    if (picture->width == 0 || picture->height == 0 ||
        picture->pixels.size() != raster_bytes(picture->width, picture->height, picture->layout)) {
      std::abort();
    }
    // The raster is reserved from the budget before it is allocated.
    if (picture->pixels.size() > FUZZ_DECODE_LIMIT) std::abort();
  } catch (const std::bad_alloc&) {
    // Running out of memory is an outcome the engine handles (the file is unreadable).
  }
  return 0;
}
