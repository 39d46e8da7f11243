#include "image/codecs/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/codecs/budgeted_heap.h"

namespace vantel::image::codecs {

namespace {

// libpng reports errors by longjmp. Everything that lives across a setjmp below is plain data
// owned by this struct, so no C++ destructor is ever skipped by the jump.
struct PngSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSource* source = nullptr;
  char message[256] = {};
  bool source_failed = false;
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  if (session->message[0] == '\0') std::snprintf(session->message, sizeof session->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Kept apart from read_from_source so that the error value is destroyed before png_error jumps.
bool read_into(PngSession& session, png_bytep destination, png_size_t size) {
  auto read = session.source->read_exact(destination, size);
  if (!read) std::snprintf(session.message, sizeof session.message, "%s", read.error().message.c_str());
  return read.has_value();
}

void read_from_source(png_structp png, png_bytep destination, png_size_t size) {
  if (!read_into(*static_cast<PngSession*>(png_get_io_ptr(png)), destination, size)) png_error(png, "read failed");
}

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int color_type = 0;
  int bit_depth = 0;
  bool transparency = false;
  int passes = 1;
};

// Reads the chunks up to the first IDAT. Nothing that libpng allocates here depends on the
// claimed size: the row buffers come later, in start_rows.
bool read_info(PngSession& session, png_alloc_size_t chunk_limit, PngHeader& header) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  png_set_read_fn(session.png, &session, read_from_source);
  // The decoding limit already bounds the raster, so libpng's own dimension caps would only
  // refuse images that the engine accepts.
  png_set_user_limits(session.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(session.png, chunk_limit);
  png_read_info(session.png, session.info);
  header.width = png_get_image_width(session.png, session.info);
  header.height = png_get_image_height(session.png, session.info);
  header.color_type = png_get_color_type(session.png, session.info);
  header.bit_depth = png_get_bit_depth(session.png, session.info);
  header.transparency = png_get_valid(session.png, session.info, PNG_INFO_tRNS) != 0;
  return true;
}

// The layout that the transforms set in start_rows turn this header into.
std::expected<PixelLayout, ImageError> layout_of(const PngHeader& header) {
  const bool wide = header.bit_depth == 16;
  const bool alpha = header.transparency || (header.color_type & PNG_COLOR_MASK_ALPHA) != 0;
  switch (header.color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      if (wide) return alpha ? PixelLayout::gray_alpha16 : PixelLayout::gray16;
      return alpha ? PixelLayout::gray_alpha8 : PixelLayout::gray8;
    case PNG_COLOR_TYPE_PALETTE: return alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (wide) return alpha ? PixelLayout::rgba16 : PixelLayout::rgb16;
      return alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
    default: return std::unexpected(ImageError{"PNG: unsupported colour type"});
  }
}

// Sets the transforms that give the delivered layout and lets libpng set up its row buffers,
// whose size follows the width: only called once the raster has passed the budget.
bool start_rows(PngSession& session, PngHeader& header, int& channels, int& bit_depth) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  if (header.color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(session.png);
  if (header.color_type == PNG_COLOR_TYPE_GRAY && header.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(session.png);
  if (header.transparency) png_set_tRNS_to_alpha(session.png);
  if (header.bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(session.png);
  header.passes = png_set_interlace_handling(session.png);
  png_read_update_info(session.png, session.info);
  channels = png_get_channels(session.png, session.info);
  bit_depth = png_get_bit_depth(session.png, session.info);
  return true;
}

// libpng writes each row, after every transform, straight into the receiver's memory.
bool read_rows_in_order(PngSession& session, PictureReceiver& receiver, std::uint32_t height) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  for (std::uint32_t y = 0; y < height; ++y) png_read_row(session.png, receiver.row(y), nullptr);
  return true;
}

bool read_interlaced(PngSession& session, png_bytepp rows) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  png_read_image(session.png, rows);
  return true;
}

ImageError failure(const PngSession& session, const BudgetedHeapScope& heap) {
  if (heap.limit_hit()) return ImageError{"decoding memory limit exceeded"};
  return ImageError{std::string("PNG: ") + (session.message[0] != '\0' ? session.message : "decoding failed")};
}

// libpng's memory functions: everything it allocates (its structs, chunk data, zlib's window, the
// row buffers) comes out of the decoding budget.
png_voidp allocate(png_structp, png_alloc_size_t size) { return budgeted_malloc(size); }
void release(png_structp, png_voidp block) { budgeted_free(block); }

class PngReadStruct {
 public:
  explicit PngReadStruct(PngSession& session) : session_(session) {
    session.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &session, on_png_error, on_png_warning, nullptr,
                                           allocate, release);
    if (session.png != nullptr) session.info = png_create_info_struct(session.png);
  }
  ~PngReadStruct() { png_destroy_read_struct(&session_.png, &session_.info, nullptr); }
  PngReadStruct(const PngReadStruct&) = delete;
  PngReadStruct& operator=(const PngReadStruct&) = delete;

 private:
  PngSession& session_;
};

}  // namespace

std::expected<void, ImageError> decode_png(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver) {
  // Declared first so that it outlives every block libpng frees in png_destroy_read_struct.
  BudgetedHeapScope heap(budget);
  PngSession session;
  session.source = &source;
  PngReadStruct read_struct(session);
  if (session.png == nullptr || session.info == nullptr) return std::unexpected(ImageError{"PNG: out of memory"});

  // png_set_chunk_malloc_max treats 0 as "no limit", so an exhausted budget still caps at one byte.
  const png_alloc_size_t chunk_limit = static_cast<png_alloc_size_t>(std::max<std::uint64_t>(budget.remaining(), 1));
  PngHeader header;
  if (!read_info(session, chunk_limit, header)) return std::unexpected(failure(session, heap));
  auto layout = layout_of(header);
  if (!layout) return std::unexpected(layout.error());
  if (auto reserved = budget.reserve_raster(header.width, header.height, *layout); !reserved) {
    return std::unexpected(reserved.error());
  }
  int channels = 0, bit_depth = 0;
  if (!start_rows(session, header, channels, bit_depth)) return std::unexpected(failure(session, heap));
  if (channels != channel_count(*layout) || bit_depth != 8 * bytes_per_sample(*layout)) {
    return std::unexpected(ImageError{"PNG: unsupported combination of colour type and bit depth"});
  }

  if (header.passes == 1) {
    // Out here rather than inside read_rows_in_order: start may throw, and no exception may
    // unwind through libpng's frames or past its setjmp.
    receiver.start(header.width, header.height, *layout);
    if (!read_rows_in_order(session, receiver, header.height)) return std::unexpected(failure(session, heap));
    return {};
  }
  Picture picture = Picture::allocate(header.width, header.height, *layout);
  // Interlaced rows arrive in several passes over the whole image, so libpng needs every row
  // pointer at once; those pointers are working memory like any other.
  if (auto reserved = budget.reserve(std::uint64_t{header.height} * sizeof(png_bytep)); !reserved) {
    return std::unexpected(reserved.error());
  }
  std::vector<png_bytep> rows(header.height);
  for (std::uint32_t y = 0; y < header.height; ++y) rows[y] = picture.row(y);
  if (!read_interlaced(session, rows.data())) return std::unexpected(failure(session, heap));
  receiver.take_whole(std::move(picture));
  return {};
}

std::expected<Picture, ImageError> decode_png(ByteSource& source, DecodeBudget& budget) {
  return decode_whole([&](PictureReceiver& receiver) { return decode_png(source, budget, receiver); });
}

}  // namespace vantel::image::codecs
