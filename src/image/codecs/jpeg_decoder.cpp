#include "image/codecs/jpeg_decoder.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vantel::image::codecs {

namespace {

// libjpeg reports errors through error_exit, which must not return: it longjmps back here. Only
// plain data lives in this struct, so the jump skips no destructor.
struct JpegSession {
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr input{};
  std::jmp_buf escape{};
  ByteSource* source = nullptr;
  JOCTET buffer[READ_BUFFER_SIZE];
  char message[JMSG_LENGTH_MAX] = {};
  bool over_memory_limit = false;
  bool created = false;
};

JpegSession& session_of(j_common_ptr common) { return *reinterpret_cast<JpegSession*>(common->client_data); }

// libjpeg has no backing store here, so a picture whose buffers pass max_memory_to_use ends in
// one of these two errors: the decoding memory limit, in the engine's words.
bool is_over_memory_limit(int message_code) {
  return message_code == JERR_NO_BACKING_STORE || message_code == JERR_OUT_OF_MEMORY;
}

void on_error_exit(j_common_ptr common) {
  JpegSession& session = session_of(common);
  if (session.message[0] == '\0') {
    session.over_memory_limit = is_over_memory_limit(common->err->msg_code);
    common->err->format_message(common, session.message);
  }
  std::longjmp(session.escape, 1);
}

void on_message(j_common_ptr, int) {}

void on_init_source(j_decompress_ptr) {}

// Kept apart from fill_buffer so that the error value is destroyed before the jump.
std::size_t read_some(JpegSession& session) {
  auto read = session.source->read(session.buffer, sizeof session.buffer);
  if (read) return *read;
  std::snprintf(session.message, sizeof session.message, "%s", read.error().message.c_str());
  return 0;
}

// Truncated data is a damaged file here: libjpeg's habit of padding it with a fake end marker
// and decoding gray would report a broken picture as a good one.
boolean fill_buffer(j_decompress_ptr decompress) {
  JpegSession& session = session_of(reinterpret_cast<j_common_ptr>(decompress));
  const std::size_t got = read_some(session);
  if (got == 0) {
    if (session.message[0] == '\0') std::snprintf(session.message, sizeof session.message, "unexpected end of file");
    std::longjmp(session.escape, 1);
  }
  session.input.next_input_byte = session.buffer;
  session.input.bytes_in_buffer = got;
  return TRUE;
}

void skip_input(j_decompress_ptr decompress, long count) {
  JpegSession& session = session_of(reinterpret_cast<j_common_ptr>(decompress));
  if (count <= 0) return;
  auto remaining = static_cast<std::size_t>(count);
  while (remaining > session.input.bytes_in_buffer) {
    remaining -= session.input.bytes_in_buffer;
    fill_buffer(decompress);
  }
  session.input.next_input_byte += remaining;
  session.input.bytes_in_buffer -= remaining;
}

void on_term_source(j_decompress_ptr) {}

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  bool cmyk = false;
  bool inverted_cmyk = false;
};

bool read_header(JpegSession& session, long working_limit, JpegHeader& header) {
  if (setjmp(session.escape)) return false;
  jpeg_create_decompress(&session.decompress);
  session.created = true;
  session.decompress.client_data = &session;
  session.decompress.mem->max_memory_to_use = working_limit;
  session.input.init_source = on_init_source;
  session.input.fill_input_buffer = fill_buffer;
  session.input.skip_input_data = skip_input;
  session.input.resync_to_restart = jpeg_resync_to_restart;
  session.input.term_source = on_term_source;
  session.decompress.src = &session.input;
  jpeg_read_header(&session.decompress, TRUE);

  const J_COLOR_SPACE space = session.decompress.jpeg_color_space;
  header.cmyk = space == JCS_CMYK || space == JCS_YCCK;
  header.inverted_cmyk = header.cmyk && session.decompress.saw_Adobe_marker;
  if (header.cmyk) {
    session.decompress.out_color_space = JCS_CMYK;
  } else if (space == JCS_GRAYSCALE) {
    session.decompress.out_color_space = JCS_GRAYSCALE;
  } else {
    session.decompress.out_color_space = JCS_RGB;
  }
  jpeg_calc_output_dimensions(&session.decompress);
  header.width = session.decompress.output_width;
  header.height = session.decompress.output_height;
  header.components = session.decompress.out_color_components;
  return true;
}

// Decodes every scanline straight into the receiver's rows (CMYK goes through `cmyk_row`).
bool read_pixels(JpegSession& session, PictureReceiver& receiver, std::uint32_t width, JSAMPLE* cmyk_row,
                 bool inverted_cmyk) {
  if (setjmp(session.escape)) return false;
  jpeg_start_decompress(&session.decompress);
  while (session.decompress.output_scanline < session.decompress.output_height) {
    const JDIMENSION y = session.decompress.output_scanline;
    if (cmyk_row == nullptr) {
      JSAMPROW row = receiver.row(y);
      jpeg_read_scanlines(&session.decompress, &row, 1);
      continue;
    }
    jpeg_read_scanlines(&session.decompress, &cmyk_row, 1);
    std::uint8_t* out = receiver.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const JSAMPLE* ink = cmyk_row + std::size_t{x} * 4;
      // Adobe writes CMYK inverted, so each value already is the amount of light let through.
      const unsigned k = inverted_cmyk ? ink[3] : 255u - ink[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned light = inverted_cmyk ? ink[c] : 255u - ink[c];
        out[std::size_t{x} * 3 + c] = static_cast<std::uint8_t>((light * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&session.decompress);
  return true;
}

class JpegSessionCleanup {
 public:
  explicit JpegSessionCleanup(JpegSession& session) : session_(session) {}
  ~JpegSessionCleanup() {
    if (session_.created) jpeg_destroy_decompress(&session_.decompress);
  }
  JpegSessionCleanup(const JpegSessionCleanup&) = delete;
  JpegSessionCleanup& operator=(const JpegSessionCleanup&) = delete;

 private:
  JpegSession& session_;
};

// libjpeg treats 0 as "no limit", so an exhausted budget still caps at one byte.
long working_limit(const DecodeBudget& budget) {
  const std::uint64_t limit = std::max<std::uint64_t>(budget.remaining(), 1);
  return static_cast<long>(std::min<std::uint64_t>(limit, std::numeric_limits<long>::max()));
}

}  // namespace

std::expected<void, ImageError> decode_jpeg(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver) {
  auto session = std::make_unique<JpegSession>();
  session->source = &source;
  session->decompress.err = jpeg_std_error(&session->errors);
  session->errors.error_exit = on_error_exit;
  session->errors.emit_message = on_message;
  session->errors.output_message = [](j_common_ptr) {};
  session->decompress.client_data = session.get();
  JpegSessionCleanup cleanup(*session);
  const auto failure = [&] {
    if (session->over_memory_limit) return std::unexpected(ImageError{"decoding memory limit exceeded"});
    return std::unexpected(ImageError{std::string("JPEG: ") + session->message});
  };

  JpegHeader header;
  if (!read_header(*session, working_limit(budget), header)) return failure();
  const PixelLayout layout = header.components == 1 ? PixelLayout::gray8 : PixelLayout::rgb8;
  if (!header.cmyk && header.components != channel_count(layout)) {
    return std::unexpected(ImageError{"JPEG: unsupported colour components"});
  }
  if (auto reserved = budget.reserve_raster(header.width, header.height, layout); !reserved) {
    return std::unexpected(reserved.error());
  }
  std::vector<JSAMPLE> cmyk_row;
  if (header.cmyk) {
    if (auto reserved = budget.reserve(std::uint64_t{header.width} * 4); !reserved) return std::unexpected(reserved.error());
    cmyk_row.resize(std::size_t{header.width} * 4);
  }
  session->decompress.mem->max_memory_to_use = working_limit(budget);

  receiver.start(header.width, header.height, layout);
  if (!read_pixels(*session, receiver, header.width, header.cmyk ? cmyk_row.data() : nullptr, header.inverted_cmyk)) {
    return failure();
  }
  return {};
}

std::expected<Picture, ImageError> decode_jpeg(ByteSource& source, DecodeBudget& budget) {
  return decode_whole([&](PictureReceiver& receiver) { return decode_jpeg(source, budget, receiver); });
}

}  // namespace vantel::image::codecs
