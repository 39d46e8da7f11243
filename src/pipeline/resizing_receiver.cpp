#include "pipeline/resizing_receiver.h"

#include <new>
#include <utility>

#include "pipeline/resize_step.h"

namespace vantel::pipeline {

ResizingReceiver::ResizingReceiver(std::optional<request::Resize> resize, std::optional<request::OutputFormat> format)
    : resize_(resize), format_(format) {}

void ResizingReceiver::start(std::uint32_t width, std::uint32_t height, image::PixelLayout layout) {
  const image::PictureSize source{width, height};
  const image::PictureSize target = resized_size(source, resize_);
  encoder_refuses_ = refused(target);
  if (target == source && !encoder_refuses_) {
    whole_ = image::Picture::allocate(width, height, layout);
    return;
  }
  if (!encoder_refuses_) {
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
  encoder_refuses_ = refused(resized_size(picture, resize_));
  whole_ = std::move(picture);
}

image::Picture ResizingReceiver::finish() {
  if (stream_) return stream_->finish();
  if (out_of_memory_ || !whole_) throw std::bad_alloc();
  return apply_resize(std::move(*whole_), resize_);
}

}  // namespace vantel::pipeline
