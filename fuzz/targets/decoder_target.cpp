// Fuzz target for one picture decoder, chosen at build time by VANTEL_FUZZ_DECODER (decode_png,
// decode_jpeg, ...). The input is the whole file. Any outcome is fine except a crash, a hang, a
// leak, a sanitizer report, or a picture whose raster does not match its header. Decoders that
// hand over rows one at a time get each row in a buffer of its own and of exactly its size, so
// that a write past a row's end is caught, not hidden in the next row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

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

// A decoded picture is never empty, its raster was reserved from the budget before it was
// allocated, and its samples are exactly its raster.
void check_size(std::uint32_t width, std::uint32_t height, PixelLayout layout, std::size_t samples_bytes) {
  const std::uint64_t raster = raster_bytes(width, height, layout);
  if (width == 0 || height == 0 || raster > FUZZ_DECODE_LIMIT || samples_bytes != raster) std::abort();
}

// Takes rows in order, each into a fresh buffer of exactly one row, and checks the receiver's
// side of the contract: start once before any row, rows in order, each once.
class ExactRowReceiver final : public codecs::PictureReceiver {
 public:
  void start(std::uint32_t width, std::uint32_t height, PixelLayout layout) override {
    if (started_ || whole_) std::abort();
    started_ = true;
    height_ = height;
    check_size(width, height, layout, raster_bytes(width, height, layout));
    row_bytes_ = std::size_t{width} * std::size_t(bytes_per_pixel(layout));
  }
  std::uint8_t* row(std::uint32_t y) override {
    if (!started_ || y != next_row_ || y >= height_) std::abort();
    ++next_row_;
    row_ = std::vector<std::uint8_t>(row_bytes_);
    return row_.data();
  }
  void take_whole(Picture picture) override {
    if (started_ || whole_) std::abort();
    whole_ = true;
    check_size(picture.width, picture.height, picture.layout, picture.pixels.size());
  }
  // After a successful decoding: every row was asked for, or the whole picture came.
  void check_complete() const {
    if (started_ ? next_row_ != height_ : !whole_) std::abort();
  }

 private:
  bool started_ = false;
  bool whole_ = false;
  std::uint32_t height_ = 0;
  std::uint32_t next_row_ = 0;
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> row_;
};

// Decodes through the receiver where the decoder takes one, else whole; a template so that the
// form the decoder lacks is never compiled.
template <class Receiver>
void decode(codecs::ByteSource& source, codecs::DecodeBudget& budget, Receiver& receiver) {
  if constexpr (requires { codecs::VANTEL_FUZZ_DECODER(source, budget, receiver); }) {
    if (codecs::VANTEL_FUZZ_DECODER(source, budget, receiver)) receiver.check_complete();
  } else {
    auto picture = codecs::VANTEL_FUZZ_DECODER(source, budget);
    if (picture) check_size(picture->width, picture->height, picture->layout, picture->pixels.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  codecs::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  codecs::DecodeBudget budget(FUZZ_DECODE_LIMIT);
  try {
    ExactRowReceiver receiver;
    decode(source, budget, receiver);
  } catch (const std::bad_alloc&) {
    // Running out of memory is an outcome the engine handles (the file is unreadable).
  }
  return 0;
}
