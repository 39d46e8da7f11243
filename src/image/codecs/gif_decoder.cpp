/*
 * Decodes the first image of a GIF through giflib, which pulls its bytes from a ByteSource through
 * a read callback. decode_gif walks the record stream and remembers the transparent index from the
 * latest graphic control extension. On the first image descriptor it reserves budget, allocates a
 * zeroed rgba8 picture of the logical screen's size, and fills it row by row in the frame's
 * storage order, clipping the frame to the screen. GifCloser closes the giflib handle on every
 * return path.
 */
#include "image/codecs/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantel::image::codecs {

namespace {

// giflib's read callback. It loops because one source read may return fewer bytes than asked. It
// stops early on a read error or a zero-byte read, so the count returned is then below `size`; the
// read error itself is not passed on.
int read_from_source(GifFileType* gif, GifByteType* destination, int size) {
  auto* source = static_cast<ByteSource*>(gif->UserData);
  if (size <= 0) return 0;
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(size)) {
    auto got = source->read(destination + done, static_cast<std::size_t>(size) - done);
    if (!got || *got == 0) break;
    done += *got;
  }
  return static_cast<int>(done);
}

// Deleter for the giflib handle, so every early return from decode_gif closes it; the close error
// code is discarded.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Turns a giflib error code into an ImageError, with a fixed text when giflib has no string for
// the code.
ImageError gif_error(int code) {
  const char* text = GifErrorString(code);
  return ImageError{std::string("GIF: ") + (text != nullptr ? text : "decoding failed")};
}

// Interlaced frames store rows in four passes: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> order;
  order.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  // For a height of 10, interlaced, the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9:
  // ten rows, each once.
  constexpr std::uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (std::uint32_t y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
  }
  return order;
}

// The transparent palette index from a graphic control extension, or -1.
int transparent_index_of(GifByteType* block) {
  // block[0] is the sub-block's byte count, and at least 4 bytes are needed to reach block[4]; bit
  // 0 of block[1] says whether block[4] is a transparent index.
  if (block == nullptr || block[0] < 4) return -1;
  return (block[1] & 0x01) != 0 ? block[4] : -1;
}

}  // namespace

std::expected<Picture, ImageError> decode_gif(ByteSource& source, DecodeBudget& budget) {
  int error = 0;
  // giflib keeps &source as UserData, which read_from_source casts back, so the source must
  // outlive the handle.
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, read_from_source, &error));
  if (gif == nullptr) return std::unexpected(gif_error(error));
  // A screen side of 0 or less is refused before the sizes are made unsigned.
  if (gif->SWidth <= 0 || gif->SHeight <= 0) return std::unexpected(ImageError{"GIF: empty logical screen"});
  const auto width = static_cast<std::uint32_t>(gif->SWidth), height = static_cast<std::uint32_t>(gif->SHeight);

  int transparent_index = -1;
  // Records are read until the first image; a stream that terminates before one is an error.
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return std::unexpected(ImageError{"GIF: no image in file"});
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      // A later graphic control extension replaces the index, and one without the transparency
      // flag resets it to -1.
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent_index = transparent_index_of(block);
      // Every remaining sub-block of an extension must be consumed before the next record type can
      // be read.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    const GifImageDesc& frame = gif->Image;
    // A local colour table takes precedence over the global one.
    const ColorMapObject* palette = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (palette == nullptr) return std::unexpected(ImageError{"GIF: frame without a colour table"});
    if (frame.Width <= 0 || frame.Height <= 0) return std::unexpected(ImageError{"GIF: empty frame"});

    // The screen raster and the index row of frame.Width entries are both charged before either is
    // allocated.
    if (auto reserved = budget.reserve_raster(width, height, PixelLayout::rgba8); !reserved) {
      return std::unexpected(reserved.error());
    }
    if (auto reserved = budget.reserve(static_cast<std::uint64_t>(frame.Width)); !reserved) {
      return std::unexpected(reserved.error());
    }
    Picture picture = Picture::allocate(width, height, PixelLayout::rgba8);
    // Zeroing leaves everything the frame does not cover, and every transparent pixel, fully
    // transparent black.
    std::memset(picture.pixels.data(), 0, picture.pixels.size());
    std::vector<GifPixelType> indices(static_cast<std::size_t>(frame.Width));
    const auto frame_height = static_cast<std::uint32_t>(frame.Height);
    // DGifGetLine yields rows in storage order, so row_order maps each one to its place in the
    // frame.
    for (std::uint32_t frame_y : row_order(frame_height, frame.Interlace)) {
      if (DGifGetLine(gif.get(), indices.data(), frame.Width) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      // Frames may reach past the logical screen; what lies outside is not part of the picture.
      const std::int64_t y = std::int64_t{frame.Top} + frame_y;
      if (y < 0 || y >= height) continue;
      std::uint8_t* row = picture.row(static_cast<std::uint32_t>(y));
      for (int frame_x = 0; frame_x < frame.Width; ++frame_x) {
        const std::int64_t x = std::int64_t{frame.Left} + frame_x;
        if (x < 0 || x >= width) continue;
        const int index = indices[static_cast<std::size_t>(frame_x)];
        std::uint8_t* pixel = row + x * 4;
        // A transparent index leaves the zeroed pixel untouched.
        if (index == transparent_index) continue;
        // An index past the table is damaged data; it shows as opaque black rather than reading
        // outside the table.
        const GifColorType colour = index < palette->ColorCount ? palette->Colors[index] : GifColorType{0, 0, 0};
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
        pixel[3] = 255;
      }
    }
    // Only the first image is decoded; later frames are never read.
    return picture;
  }
}

}  // namespace vantel::image::codecs
