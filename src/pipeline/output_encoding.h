// Encoding the finished picture into its output file, in the format the request names.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "image/image_error.h"
#include "image/picture.h"
#include "request/request.h"

namespace vantel::pipeline {

// Creates the output file, encodes the picture into it in `format` (at `quality` where the format
// has one) and closes it, returning the bytes it wrote: the file's size. Returns the first error of
// the three; an encoder that fails midway leaves on disk what was written.
std::expected<std::uint64_t, image::ImageError> write_output(const image::Picture& picture, const std::filesystem::path& output,
                                                    request::OutputFormat format, std::uint8_t quality);

// What an encoder that refuses the picture leaves behind: the output file created or emptied, and
// nothing in it. The file has failed either way, so whether the creation succeeds does not matter.
void create_empty_output(const std::filesystem::path& output);

}  // namespace vantel::pipeline
