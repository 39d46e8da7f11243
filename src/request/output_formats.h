// The output formats and everything that differs between them: the name a request gives each, the
// extension of its files, its encoder and the largest side that encoder takes. This table is the
// one place that knows them; the request reader, the output naming and the encoding step read it,
// so a new format is one more entry here (and its encoder).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "image/codecs/byte_sink.h"
#include "image/image_error.h"
#include "image/picture.h"
#include "request/request.h"

namespace vantel::request {

// Encodes `picture` into `sink`, at `quality` where the format has one; fails with the encoder's
// error, having written what it wrote.
using EncodeFunction = std::expected<void, image::ImageError> (*)(const image::Picture& picture, std::uint8_t quality,
                                                                   image::codecs::ByteSink& sink);

struct OutputFormatTraits {
  OutputFormat format;
  // The name in a request's "format", which is also the extension of its files (without a dot).
  std::string_view name;
  // The largest side the encoder takes; a larger picture fails before anything is encoded.
  std::uint32_t max_side;
  EncodeFunction encode;
};

// Every output format, in the order the request reader lists them in its messages.
std::span<const OutputFormatTraits> output_formats();

// The traits of `format`.
const OutputFormatTraits& traits_of(OutputFormat format);

// The format a request names by exactly this text ("jpg", "png", "webp"), or nullopt.
std::optional<OutputFormat> format_named(std::string_view name);

}  // namespace vantel::request
