// Choosing a picture decoder by the file's extension, and running it on an opened file.
//
// The extension alone picks the decoder; the file's content never does, so a PNG named x.jpg
// goes to the JPEG decoder and fails there.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/picture_receiver.h"
#include "image/picture.h"

namespace vantel::image::codecs {

enum class ImageFormat : std::uint8_t { png, jpeg, gif, webp, tiff, tga, dds, bmp, ico, hdr, exr, pnm, farbfeld, qoi, avif };

// The format that the extension of the path's last component names, or nullopt. The extension
// follows the last "."; a name without one, whose only "." is its first character (".png") or
// that ends in "." has none. ASCII letters compare without regard to case. "avif" is recognised
// although no decoder exists for it.
std::optional<ImageFormat> format_for_extension(const std::filesystem::path& path);

// A file opened for decoding and the decoder its name chose (nullopt: none).
struct OpenedImage {
  FileByteSource source;
  std::optional<ImageFormat> format;
};

// Opens the file for reading through the 8192-byte read buffer. Fails with the system's message
// when the file is missing, unreadable or a directory; a name without a decoder still opens.
std::expected<OpenedImage, ImageError> open_image(const std::filesystem::path& path);

// Decodes the opened file with its decoder within `budget`, in that decoder's own layout. Fails
// when there is no decoder (avif included), on any codec error, and when memory runs out. The
// file is closed when this returns, whatever the outcome.
std::expected<Picture, ImageError> decode_image(OpenedImage&& image, DecodeBudget& budget);

// The same into `receiver`: JPEG, PNG, TIFF, PNM, farbfeld and QOI hand over their rows as they
// decode them (PNG and TIFF where their layout allows), every other decoder the whole picture. On
// failure the receiver holds whatever it got, which the caller throws away.
std::expected<void, ImageError> decode_image(OpenedImage&& image, DecodeBudget& budget, PictureReceiver& receiver);

}  // namespace vantel::image::codecs
