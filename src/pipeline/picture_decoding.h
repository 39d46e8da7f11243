// Decoding one picture file, as the per-file worker and the watermark step both need it.
#pragma once

#include <expected>
#include <filesystem>

#include "platform/codecs/codec_error.h"
#include "platform/picture.h"

namespace vantel::pipeline {

// Opens the file, decodes it with the decoder its extension names under a fresh decoding limit,
// and closes it again. Returns the picture in the decoder's own layout, or the codec error of the
// first failure: the file cannot be opened, no decoder for the extension, the limit, damaged data.
std::expected<platform::Picture, platform::CodecError> decode_picture_file(const std::filesystem::path& path);

}  // namespace vantel::pipeline
