// Where a decoder puts the picture it decodes: row by row as it produces them, or whole.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>

#include "image/image_error.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// The destination of one decoding. A decoder that produces rows from the top calls start once
// and then row for each row in order; any other decoder builds the picture itself and hands it
// over with take_whole. A decoder that fails midway leaves the receiver with what it has, which
// its owner then throws away.
class PictureReceiver {
 public:
  virtual ~PictureReceiver() = default;

  // The picture's size and layout, after the header has been read and the raster reserved in the
  // decoding budget, before any row. Every side is at least 1. May throw std::bad_alloc, so
  // decoders call it from their own code, never from inside a library's callback.
  virtual void start(std::uint32_t width, std::uint32_t height, PixelLayout layout) = 0;

  // Writable memory for row y, width x bytes_per_pixel(layout) bytes, which the decoder fills
  // before asking for the next row. Rows are asked for in order, 0 first, each once; asking for
  // row y says that rows 0 .. y - 1 are complete. Never throws.
  virtual std::uint8_t* row(std::uint32_t y) = 0;

  // Writable memory for every row at once, row 0 first and each row right after the one before,
  // when the receiver keeps the picture whole; nullptr when it does not. Asked for after start and
  // before any row, by a decoder whose file holds the raster much as the picture does: it can read
  // the raster in one piece where a read per row would cost a system call each. Handing out the
  // memory counts as asking for every row; nullptr asks for none. Never throws.
  virtual std::uint8_t* all_rows() { return nullptr; }

  // The whole decoded picture, instead of start and row.
  virtual void take_whole(Picture picture) = 0;
};

// The receiver that keeps the whole picture: rows are written straight into it.
class WholePicture final : public PictureReceiver {
 public:
  void start(std::uint32_t width, std::uint32_t height, PixelLayout layout) override {
    picture_ = Picture::allocate(width, height, layout);
  }
  std::uint8_t* row(std::uint32_t y) override { return picture_.row(y); }
  std::uint8_t* all_rows() override { return picture_.pixels.data(); }
  void take_whole(Picture picture) override { picture_ = std::move(picture); }

  // The picture received, once the decoder has succeeded.
  Picture take() { return std::move(picture_); }

 private:
  Picture picture_;
};

// The whole picture that `decode` delivers into a receiver: `decode` is called with a
// PictureReceiver& and returns std::expected<void, ImageError>, whose error is passed on. For the
// decoders that deliver into a receiver, to give a whole picture as well.
template <class Decode>
std::expected<Picture, ImageError> decode_whole(Decode&& decode) {
  WholePicture picture;
  if (auto decoded = std::forward<Decode>(decode)(picture); !decoded) return std::unexpected(decoded.error());
  return picture.take();
}

}  // namespace vantel::image::codecs
