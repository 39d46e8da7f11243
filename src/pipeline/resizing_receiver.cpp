#include "pipeline/resizing_receiver.h"

#include <new>
#include <utility>

#include "pipeline/resize_step.h"

namespace vantel::pipeline {

namespace {

// What resizing rows as they arrive may take beyond the decoded picture's own size: enough for the
// work memory of small pictures, where streaming saves nothing but costs nothing either.
constexpr std::uint64_t STREAMING_ALLOWANCE = std::uint64_t{4} << 20;

}  // namespace

ResizingReceiver::ResizingReceiver(std::optional<request::Resize> resize,
                                   std::optional<std::uint32_t> encoder_max_side)
    : resize_(resize), encoder_max_side_(encoder_max_side) {}

bool ResizingReceiver::refused(image::PictureSize size) const {
  if (!encoder_max_side_) return false;
  return size.width == 0 || size.height == 0 || size.width > *encoder_max_side_ || size.height > *encoder_max_side_;
}

void ResizingReceiver::start(std::uint32_t width, std::uint32_t height, image::PixelLayout layout) {
  const image::PictureSize source{width, height};
  const image::PictureSize target = resized_size(source, resize_);
  encoder_refuses_ = refused(target);
  if (target == source && !encoder_refuses_) {
    whole_ = image::Picture::allocate(width, height, layout);
    return;
  }
  if (!encoder_refuses_) {
    // A resize whose work memory would take the file past the decoding limit fails the input
    // before anything is allocated, as a raster over the limit does.
    if (!resize_within_limit(source, layout, target)) throw std::bad_alloc();
    // Resizing rows as they arrive allocates its memory before the first row. It is chosen only
    // when that is no more than the decoded picture would take (which the decoding limit has
    // allowed) and a little: otherwise a small file that claims a huge picture, or asks for a
    // huge enlargement, and then ends early would cost that memory before failing.
    const std::uint64_t raster = image::raster_bytes(width, height, layout);
    if (image::RowStreamResize::memory_needed(width, height, layout, target.width, target.height) >
        raster + STREAMING_ALLOWANCE) {
      whole_ = image::Picture::allocate(width, height, layout);
      return;
    }
    try {
      stream_.emplace(width, height, layout, target.width, target.height);
      return;
    } catch (const std::bad_alloc&) {
      // The resized picture does not fit in memory, which fails the output, not the input: the
      // rows are still decoded to tell a damaged input apart.
      out_of_memory_ = true;
    }
  }
  dropped_row_.resize(std::size_t{width} * std::size_t(image::bytes_per_pixel(layout)));
}

std::uint8_t* ResizingReceiver::row(std::uint32_t y) {
  if (whole_) return whole_->row(y);
  if (stream_) return stream_->source_row(y);
  return dropped_row_.data();
}

std::uint8_t* ResizingReceiver::all_rows() { return whole_ ? whole_->pixels.data() : nullptr; }

void ResizingReceiver::take_whole(image::Picture picture) {
  const image::PictureSize target = resized_size(picture, resize_);
  encoder_refuses_ = refused(target);
  if (!encoder_refuses_ && !resize_within_limit({picture.width, picture.height}, picture.layout, target)) {
    throw std::bad_alloc();
  }
  whole_ = std::move(picture);
}

std::expected<image::Picture, DecodedPictureFailure> ResizingReceiver::finish() {
  if (encoder_refuses_) return std::unexpected(DecodedPictureFailure::encoder_refuses);
  if (stream_) return stream_->finish();
  if (out_of_memory_ || !whole_) return std::unexpected(DecodedPictureFailure::out_of_memory);
  try {
    return apply_resize(std::move(*whole_), resize_);
  } catch (const std::bad_alloc&) {
    return std::unexpected(DecodedPictureFailure::out_of_memory);
  }
}

}  // namespace vantel::pipeline
