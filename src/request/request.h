// The request records: everything the engine is asked to do, read once from standard input.
//
// The records are built by read_request on the main thread before any work starts and are only
// read afterwards, by the main thread and the work pool's threads alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantel::request {

// The output format; selects the encoder and the output file's extension.
enum class OutputFormat : std::uint8_t { jpg, png, webp };

// Scale the picture to exactly width x height, or to fit inside that box when keep_aspect is set.
struct Resize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool keep_aspect = false;  // JSON key "keepAspect"

  bool operator==(const Resize&) const = default;
};

// Draw an image over every picture. Only the type "image" draws; any other type draws nothing.
struct Watermark {
  std::string type;
  std::string value;  // path of the watermark image
  float opacity = 0.0f;
  std::string position;

  bool operator==(const Watermark&) const = default;
};

// Name the outputs prefix_NNN, numbered from start by position in the request.
struct Rename {
  std::string prefix;
  std::uint64_t start = 0;

  bool operator==(const Rename&) const = default;
};

struct Options {
  std::uint8_t quality = 0;
  OutputFormat format = OutputFormat::jpg;
  std::optional<Resize> resize;
  std::optional<Watermark> watermark;
  std::optional<Rename> rename;

  bool operator==(const Options&) const = default;
};

struct Request {
  std::vector<std::filesystem::path> files;
  Options options;

  bool operator==(const Request&) const = default;
};

}  // namespace vantel::request
