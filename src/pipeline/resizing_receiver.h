// The decoded picture of one file, resized on its way in.
//
// A picture about to be resized is never held whole when its decoder produces rows: each row goes
// straight into the resampler, which keeps only the rows that later target rows still need.
// Pictures that arrive whole, and pictures that keep their size, are resized (or not) as whole
// pictures. Both give the same samples.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "image/codecs/picture_receiver.h"
#include "image/picture.h"
#include "image/resample.h"
#include "image/resample_stream.h"
#include "request/request.h"

namespace vantel::pipeline {

// What stops a decoded picture from reaching the encoder.
enum class DecodedPictureFailure : std::uint8_t {
  // The resized size has a side of 0 or beyond what the output encoder takes.
  encoder_refuses,
  // The resized picture or the resampler's work memory could not be allocated.
  out_of_memory,
};

// The receiver of the per-file worker's decoding. Given the resize and the largest side the output
// encoder takes (none: no limit, nor a refused side of 0), it learns the target size from the
// picture's header, and:
//   - when the encoder would refuse that size, takes the rows and drops them: the file must still
//     decode in full, since a damaged input fails as unreadable before a refused size counts;
//   - when the resize's work memory and the picture's raster together exceed the decoding limit,
//     throws std::bad_alloc from start or take_whole, which fails the decoding;
//   - when the size is the picture's own, keeps the picture as decoded;
//   - when resizing the rows as they arrive would take more memory than the decoded picture
//     (enlargements, and pictures far wider than tall), keeps the picture and resizes it whole;
//   - otherwise resizes the rows as they arrive.
class ResizingReceiver final : public image::codecs::PictureReceiver {
 public:
  ResizingReceiver(std::optional<request::Resize> resize, std::optional<std::uint32_t> encoder_max_side);

  void start(std::uint32_t width, std::uint32_t height, image::PixelLayout layout) override;
  std::uint8_t* row(std::uint32_t y) override;
  // The kept picture's memory when the size stays; a resize takes its rows one at a time.
  std::uint8_t* all_rows() override;
  void take_whole(image::Picture picture) override;

  // After a successful decoding: the picture at its resized size, or why there is none. Call once.
  std::expected<image::Picture, DecodedPictureFailure> finish();

 private:
  bool refused(image::PictureSize size) const;

  std::optional<request::Resize> resize_;
  std::optional<std::uint32_t> encoder_max_side_;
  bool encoder_refuses_ = false;
  bool out_of_memory_ = false;
  std::optional<image::Picture> whole_;
  std::optional<image::RowStreamResize> stream_;
  std::vector<std::uint8_t> dropped_row_;
};

}  // namespace vantel::pipeline
