// The decoded picture of one file, resized on its way in.
//
// A picture about to be resized is never held whole when its decoder produces rows: each row goes
// straight into the resampler, which keeps only the rows that later target rows still need.
// Pictures that arrive whole, and pictures that keep their size, are resized (or not) as whole
// pictures. Both give the same samples.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/codecs/picture_receiver.h"
#include "image/picture.h"
#include "image/resample.h"
#include "image/resample_stream.h"
#include "pipeline/output_encoding.h"
#include "request/request.h"

namespace vantel::pipeline {

// The receiver of the per-file worker's decoding. Given the resize and the output format (none for
// a picture that is never encoded on its own, which no encoder can refuse), it learns the target
// size from the picture's header, and:
//   - when the output encoder would refuse that size, takes the rows and drops them: the file must
//     still decode in full, since a damaged input fails as unreadable before a refused size counts;
//   - when the resize's work memory and the picture's raster together exceed the decoding limit,
//     throws std::bad_alloc from start or take_whole, which fails the decoding;
//   - when the size is the picture's own, keeps the picture as decoded;
//   - when resizing the rows as they arrive would take more memory than the decoded picture
//     (enlargements, and pictures far wider than tall), keeps the picture and resizes it whole;
//   - otherwise resizes the rows as they arrive.
class ResizingReceiver final : public image::codecs::PictureReceiver {
 public:
  ResizingReceiver(std::optional<request::Resize> resize, std::optional<request::OutputFormat> format);

  void start(std::uint32_t width, std::uint32_t height, image::PixelLayout layout) override;
  std::uint8_t* row(std::uint32_t y) override;
  // The kept picture's memory when the size stays; a resize takes its rows one at a time.
  std::uint8_t* all_rows() override;
  void take_whole(image::Picture picture) override;

  // After a successful decoding: whether the output encoder refuses the resized size, in which
  // case there is no picture to finish.
  bool encoder_refuses() const { return encoder_refuses_; }

  // After a successful decoding, when the encoder takes the size: the picture at its resized
  // size. Throws std::bad_alloc when the resized picture or the resampler's work memory cannot be
  // had (also when that was already so while the rows arrived). Call once.
  image::Picture finish();

 private:
  bool refused(image::PictureSize size) const { return format_ && encoder_refuses_size(*format_, size); }

  std::optional<request::Resize> resize_;
  std::optional<request::OutputFormat> format_;
  bool encoder_refuses_ = false;
  bool out_of_memory_ = false;
  std::optional<image::Picture> whole_;
  std::optional<image::RowStreamResize> stream_;
  std::vector<std::uint8_t> dropped_row_;
};

}  // namespace vantel::pipeline
