#include "image/codecs/png_encoder.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <new>
#include <string>

namespace vantel::image::codecs {

namespace {

int png_color_type(PixelLayout layout) {
  switch (channel_count(layout)) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    default: return PNG_COLOR_TYPE_RGBA;
  }
}

// One encoding run. libpng reports errors by longjmp to the jump buffer it keeps; run() sets it.
// Only library frames and callback frames holding plain data lie between that setjmp and any
// longjmp, so no destructor is skipped.
class PngSession {
 public:
  explicit PngSession(ByteSink& sink) : sink_(sink) {}
  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;
  ~PngSession() {
    if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  }

  std::expected<void, ImageError> run(const Picture& picture) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &on_library_error, &on_library_warning);
    if (png_ == nullptr) return std::unexpected(ImageError{"PNG encoder: cannot create the write state"});
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return std::unexpected(ImageError{"PNG encoder: cannot create the info state"});

    if (setjmp(png_jmpbuf(png_)) != 0) return std::unexpected(std::move(error_));

    png_set_write_fn(png_, this, &on_write, &on_flush);
    // libpng's default ceiling of one million pixels per side is a decoding safeguard; the format
    // itself allows 2^31 - 1.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_compression_level(png_, 1);
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png_, info_, picture.width, picture.height, bytes_per_sample(picture.layout) * 8,
                 png_color_type(picture.layout), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png_, info_);
    // PNG stores 16-bit samples most significant byte first; libpng swaps its own copy of each
    // row, so the picture needs no byte-swapped duplicate.
    if (bytes_per_sample(picture.layout) == 2 && std::endian::native == std::endian::little) png_set_swap(png_);
    for (std::uint32_t y = 0; y < picture.height; ++y) png_write_row(png_, picture.row(y));
    png_write_end(png_, nullptr);
    return {};
  }

 private:
  static PngSession& of(png_structp png) { return *static_cast<PngSession*>(png_get_io_ptr(png)); }

  bool send(png_bytep data, png_size_t size) {
    try {
      auto written = sink_.write({data, size});
      if (written) return true;
      error_ = std::move(written.error());
    } catch (const std::bad_alloc&) {
      error_ = ImageError{"out of memory while writing PNG output"};
    }
    return false;
  }

  static void on_write(png_structp png, png_bytep data, png_size_t size) {
    // png_error longjmps; it would report through on_library_error, which keeps the sink's error.
    if (!of(png).send(data, size)) {
      of(png).sink_failed_ = true;
      png_error(png, "write failed");
    }
  }

  static void on_flush(png_structp) {}

  static void on_library_error(png_structp png, png_const_charp message) {
    auto& session = *static_cast<PngSession*>(png_get_error_ptr(png));
    if (!session.sink_failed_) session.error_ = ImageError{std::string("PNG encoder: ") + message};
    png_longjmp(png, 1);
  }

  // Warnings go nowhere: the engine reports nothing per file on stderr.
  static void on_library_warning(png_structp, png_const_charp) {}

  ByteSink& sink_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool sink_failed_ = false;
  ImageError error_;
};

}  // namespace

std::expected<void, ImageError> encode_png(const Picture& picture, ByteSink& sink) {
  if (picture.width < 1 || picture.height < 1) {
    return std::unexpected(ImageError{"PNG sides must be at least 1, got " + std::to_string(picture.width) + "x" +
                                      std::to_string(picture.height)});
  }
  if (sample_type(picture.layout) == SampleType::f32) {
    return std::unexpected(ImageError{"PNG cannot store 32-bit float samples"});
  }
  PngSession session(sink);
  return session.run(picture);
}

}  // namespace vantel::image::codecs
