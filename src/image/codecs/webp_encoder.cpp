/*
 * Encodes a picture of any layout as lossless WebP through libwebp. Each row is reduced to 8 bits
 * when needed and packed into libwebp's ARGB word plane, and the encoder then streams its output
 * into the ByteSink through a callback. That callback cannot return an ImageError, so it parks the
 * sink's error in a WriterContext, which encode_webp reads after WebPEncode fails. The holder
 * frees the ARGB plane on every return path.
 */
#include "image/codecs/webp_encoder.h"

#include <webp/encode.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "image/codecs/encode_conversion.h"

namespace vantel::image::codecs {

namespace {

// libwebp's lossless encoder works on 0xAARRGGBB words; a picture that has no alpha is opaque.
void pack_argb_row(const std::uint8_t* row, PixelLayout layout8, std::uint32_t width, std::uint32_t* out) {
  switch (layout8) {
    case PixelLayout::gray8:
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t v = row[x];
        // Gray is spread over R, G and B with alpha forced opaque; for example v = 0x40 packs to
        // 0xff404040.
        out[x] = 0xff000000u | v << 16 | v << 8 | v;
      }
      return;
    case PixelLayout::gray_alpha8:
      for (std::uint32_t x = 0; x < width; ++x, row += 2) {
        const std::uint32_t v = row[0];
        out[x] = std::uint32_t{row[1]} << 24 | v << 16 | v << 8 | v;
      }
      return;
    case PixelLayout::rgb8:
      for (std::uint32_t x = 0; x < width; ++x, row += 3) {
        // Source bytes come in R, G, B order; for example (0x12, 0x34, 0x56) packs to 0xff123456.
        out[x] = 0xff000000u | std::uint32_t{row[0]} << 16 | std::uint32_t{row[1]} << 8 | row[2];
      }
      return;
    default:  // rgba8
      for (std::uint32_t x = 0; x < width; ++x, row += 4) {
        out[x] = std::uint32_t{row[3]} << 24 | std::uint32_t{row[0]} << 16 | std::uint32_t{row[1]} << 8 | row[2];
      }
      return;
  }
}

// The state the writer callback reaches through custom_ptr during one encoding; error stays empty
// unless a write failed.
struct WriterContext {
  ByteSink* sink;
  std::optional<ImageError> error;
};

// Returning 0 makes libwebp stop and WebPEncode fail, while 1 lets it go on. Running out of memory
// is caught here so it does not unwind through the C library's frames.
int write_to_sink(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto& context = *static_cast<WriterContext*>(picture->custom_ptr);
  try {
    auto written = context.sink->write({data, size});
    if (written) return 1;
    context.error = std::move(written.error());
  } catch (const std::bad_alloc&) {
    context.error = ImageError{"out of memory while writing WebP output"};
  }
  return 0;
}

// Frees the picture's pixel memory however the encoding ends.
class WebPPictureHolder {
 public:
  WebPPictureHolder() = default;
  // Copying is deleted because each copy's destructor would free the same pixel memory.
  WebPPictureHolder(const WebPPictureHolder&) = delete;
  WebPPictureHolder& operator=(const WebPPictureHolder&) = delete;
  ~WebPPictureHolder() { WebPPictureFree(&picture); }
  WebPPicture picture{};
};

}  // namespace

std::expected<void, ImageError> encode_webp(const Picture& picture, ByteSink& sink) {
  // Checked before any libwebp call, so an out-of-range size writes nothing to the sink; for
  // example width 0 or 16384 stops here.
  if (picture.width < 1 || picture.height < 1 || picture.width > WEBP_MAX_SIDE ||
      picture.height > WEBP_MAX_SIDE) {
    return std::unexpected(ImageError{"WebP sides must lie in 1..16383, got " + std::to_string(picture.width) +
                                      "x" + std::to_string(picture.height)});
  }

  WebPConfig config;
  // Level 0 selects libwebp's fastest lossless preset.
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0)) {
    return std::unexpected(ImageError{"WebP encoder: library version mismatch"});
  }
  config.exact = 1;         // keep the colour under fully transparent pixels
  config.thread_level = 0;  // files are already encoded in parallel, one per worker

  WebPPictureHolder holder;
  WebPPicture& target = holder.picture;
  if (!WebPPictureInit(&target)) return std::unexpected(ImageError{"WebP encoder: library version mismatch"});
  // use_argb makes WebPPictureAlloc provide the 32-bit ARGB plane that the rows are packed into
  // below.
  target.use_argb = 1;
  target.width = static_cast<int>(picture.width);
  target.height = static_cast<int>(picture.height);
  if (!WebPPictureAlloc(&target)) return std::unexpected(ImageError{"WebP encoder: out of memory"});

  const PixelLayout layout8 = eight_bit_layout(picture.layout);
  std::vector<std::uint8_t> reduced_row(
      sample_type(picture.layout) == SampleType::u8 ? 0 : raster_bytes(picture.width, 1, layout8));
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = row_as_8bit(picture, y, reduced_row.data());
    // argb_stride counts 32-bit words, not bytes, so row y starts y strides into target.argb; the
    // product is widened to size_t first.
    pack_argb_row(row, layout8, picture.width, target.argb + std::size_t{y} * std::size_t(target.argb_stride));
  }

  // The writer and its context are attached only once packing is done, right before WebPEncode,
  // which is the only call here that writes.
  WriterContext context{&sink, std::nullopt};
  target.writer = &write_to_sink;
  target.custom_ptr = &context;
  if (!WebPEncode(&config, &target)) {
    // A failed sink write is reported as the sink's own error, in preference to libwebp's error
    // code.
    if (context.error) return std::unexpected(std::move(*context.error));
    return std::unexpected(ImageError{"WebP encoder failed with error code " + std::to_string(target.error_code)});
  }
  return {};
}

}  // namespace vantel::image::codecs
