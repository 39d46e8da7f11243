/*
 * Keeps one table of output formats, indexed by the OutputFormat enumerator, so traits_of is a
 * direct array lookup and format_named is a linear search by name. Adapters give every encoder the
 * same signature; the PNG and WebP adapters ignore the quality argument.
 */
#include "request/output_formats.h"

#include <limits>

#include "image/codecs/jpeg_encoder.h"
#include "image/codecs/png_encoder.h"
#include "image/codecs/webp_encoder.h"

namespace vantel::request {

namespace {

std::expected<void, image::ImageError> encode_jpg(const image::Picture& picture, std::uint8_t quality,
                                                  image::codecs::ByteSink& sink) {
  return image::codecs::encode_jpeg(picture, quality, sink);
}

// PNG and WebP are always lossless: the quality does not apply.
std::expected<void, image::ImageError> encode_png(const image::Picture& picture, std::uint8_t,
                                                  image::codecs::ByteSink& sink) {
  return image::codecs::encode_png(picture, sink);
}

std::expected<void, image::ImageError> encode_webp(const image::Picture& picture, std::uint8_t,
                                                   image::codecs::ByteSink& sink) {
  return image::codecs::encode_webp(picture, sink);
}

// Indexed by OutputFormat.
constexpr OutputFormatTraits FORMATS[] = {
    {OutputFormat::jpg, "jpg", image::codecs::JPEG_MAX_SIDE, encode_jpg},
    {OutputFormat::png, "png", std::numeric_limits<std::uint32_t>::max(), encode_png},
    {OutputFormat::webp, "webp", image::codecs::WEBP_MAX_SIDE, encode_webp},
};

// Checked at compile time: each entry's format must equal its position, because traits_of indexes
// the array by the enumerator.
constexpr bool indexed_by_format() {
  for (std::size_t i = 0; i < std::size(FORMATS); ++i) {
    if (static_cast<std::size_t>(FORMATS[i].format) != i) return false;
  }
  return true;
}
static_assert(indexed_by_format(), "FORMATS must list the formats in the order of OutputFormat");

}  // namespace

std::span<const OutputFormatTraits> output_formats() { return FORMATS; }

const OutputFormatTraits& traits_of(OutputFormat format) { return FORMATS[static_cast<std::size_t>(format)]; }

std::optional<OutputFormat> format_named(std::string_view name) {
  for (const OutputFormatTraits& traits : FORMATS) {
    // Names match byte for byte, so "JPG" or "jpeg" gives nullopt.
    if (traits.name == name) return traits.format;
  }
  return std::nullopt;
}

}  // namespace vantel::request
