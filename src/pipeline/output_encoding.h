// Encoding the finished picture into its output file, in the format the request names.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "image/image_error.h"
#include "image/picture.h"
#include "image/resample.h"
#include "request/request.h"

namespace vantel::pipeline {

// Whether the encoder of `format` refuses a picture of this size before writing anything: a side
// of 0, or one beyond what JPEG or WebP can describe. Such a file fails all the same, so there is
// no point in resampling to a size that may not even fit in memory.
bool encoder_refuses_size(request::OutputFormat format, image::PictureSize size);

// Creates the output file, encodes the picture into it in `format` (at `quality` where the format
// has one) and closes it. Returns the first error of the three; an encoder that fails midway leaves on disk
// what was written.
std::expected<void, image::ImageError> write_output(const image::Picture& picture, const std::filesystem::path& output,
                                                    request::OutputFormat format, std::uint8_t quality);

// What an encoder that refuses the picture leaves behind: the output file created or emptied, and
// nothing in it. The file has failed either way, so whether the creation succeeds does not matter.
void create_empty_output(const std::filesystem::path& output);

}  // namespace vantel::pipeline
