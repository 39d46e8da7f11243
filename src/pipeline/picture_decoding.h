// Decoding one picture file, as the per-file worker and the watermark cache both need it.
#pragma once

#include <expected>
#include <filesystem>

#include "image/codecs/picture_receiver.h"
#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::pipeline {

// Opens the file, decodes it with the decoder its extension names under a fresh decoding limit,
// and closes it again. Returns the picture in the decoder's own layout, or the codec error of the
// first failure: the file cannot be opened, no decoder for the extension, the limit, damaged data.
std::expected<image::Picture, image::ImageError> decode_picture_file(const std::filesystem::path& path);

// The same into `receiver`, which gets the rows as they are decoded where the format's decoder
// produces rows, the whole picture otherwise. Never throws: memory that runs out while opening or
// decoding (std::bad_alloc from the receiver included) fails the file.
std::expected<void, image::ImageError> decode_picture_file(const std::filesystem::path& path,
                                                           image::codecs::PictureReceiver& receiver);

}  // namespace vantel::pipeline
