#include "image/codecs/exr_decoder.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>

#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "image/codecs/in_memory_input.h"

namespace vantel::image::codecs {

namespace {

class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(const std::vector<std::uint8_t>& bytes) : Imf::IStream("input"), bytes_(bytes) {}

  bool read(char destination[], int count) override {
    if (count < 0 || position_ > bytes_.size() || static_cast<std::uint64_t>(count) > bytes_.size() - position_) {
      throw Iex::InputExc("unexpected end of file");
    }
    std::memcpy(destination, bytes_.data() + position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::uint64_t>(count);
    return position_ < bytes_.size();
  }
  std::uint64_t tellg() override { return position_; }
  void seekg(std::uint64_t position) override { position_ = position; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t position_ = 0;
};

bool has_channel(const Imf::ChannelList& channels, const char* name) { return channels.findChannel(name) != nullptr; }

std::expected<Picture, ImageError> read_exr(const std::vector<std::uint8_t>& bytes, DecodeBudget& budget) {
  MemoryStream stream(bytes);
  Imf::InputFile file(stream);
  const Imf::Header& header = file.header();
  const Imath::Box2i window = header.dataWindow();
  const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
  const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
  if (width <= 0 || height <= 0 || width > std::numeric_limits<std::uint32_t>::max() ||
      height > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(ImageError{"OpenEXR: empty or impossible data window"});
  }

  const Imf::ChannelList& channels = header.channels();
  for (auto channel = channels.begin(); channel != channels.end(); ++channel) {
    if (channel.channel().xSampling != 1 || channel.channel().ySampling != 1) {
      return std::unexpected(ImageError{"OpenEXR: subsampled channels are not supported"});
    }
  }
  const bool colour = has_channel(channels, "R") || has_channel(channels, "G") || has_channel(channels, "B");
  const bool luminance = !colour && has_channel(channels, "Y");
  if (!colour && !luminance) return std::unexpected(ImageError{"OpenEXR: no colour channels"});
  const bool alpha = has_channel(channels, "A");
  const PixelLayout layout = alpha ? PixelLayout::rgba32f : PixelLayout::rgb32f;
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  if (auto reserved = budget.reserve_raster(w, h, layout); !reserved) return std::unexpected(reserved.error());

  Picture picture = Picture::allocate(w, h, layout);
  const std::size_t x_stride = static_cast<std::size_t>(bytes_per_pixel(layout));
  const std::size_t y_stride = picture.row_bytes();
  const auto slice = [&](int channel_index, double fill) {
    return Imf::Slice::Make(Imf::FLOAT, picture.pixels.data() + channel_index * sizeof(float), window, x_stride,
                            y_stride, 1, 1, fill);
  };
  Imf::FrameBuffer frame;
  if (luminance) {
    frame.insert("Y", slice(0, 0.0));
  } else {
    frame.insert("R", slice(0, 0.0));
    frame.insert("G", slice(1, 0.0));
    frame.insert("B", slice(2, 0.0));
  }
  if (alpha) frame.insert("A", slice(3, 1.0));
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);

  if (luminance) {
    auto samples = picture.samples<float>();
    const int step = channel_count(layout);
    for (std::size_t i = 0; i < samples.size(); i += step) samples[i + 1] = samples[i + 2] = samples[i];
  }
  return picture;
}

}  // namespace

std::expected<Picture, ImageError> decode_exr(ByteSource& source, DecodeBudget& budget) {
  auto bytes = read_input_into_memory(source, budget);
  if (!bytes) return std::unexpected(bytes.error());
  // OpenEXR reports every problem by exception; none may leave the adapter.
  try {
    return read_exr(*bytes, budget);
  } catch (const std::exception& error) {
    return std::unexpected(ImageError{std::string("OpenEXR: ") + error.what()});
  }
}

}  // namespace vantel::image::codecs
