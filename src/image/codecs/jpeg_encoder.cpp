#include "image/codecs/jpeg_encoder.h"

// jpeglib.h relies on size_t and FILE being declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/codecs/encode_conversion.h"

namespace vantel::image::codecs {

namespace {

// ITU-T T.81 Annex K, Tables K.1 and K.2, in natural order.
constexpr std::array<std::uint16_t, 64> ANNEX_K_LUMINANCE = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<std::uint16_t, 64> ANNEX_K_CHROMINANCE = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Table `table_index` (0 luminance, 1 chrominance) scaled by the quality, in natural order; each
// entry clamped to 1..255 so the tables stay baseline.
std::array<std::uint16_t, 64> jpeg_quant_table(int table_index, std::uint8_t quality) {
  const int q = std::clamp<int>(quality, 1, 100);
  const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
  const auto& basic = table_index == 0 ? ANNEX_K_LUMINANCE : ANNEX_K_CHROMINANCE;
  std::array<std::uint16_t, 64> table{};
  for (std::size_t i = 0; i < 64; ++i) {
    table[i] = static_cast<std::uint16_t>(std::clamp((basic[i] * scale + 50) / 100, 1, 255));
  }
  return table;
}

// Bytes libjpeg fills before handing them to the sink; the sink buffers again, so this only
// needs to keep the callbacks infrequent.
constexpr std::size_t DESTINATION_BUFFER_SIZE = 4096;

// One encoding run. libjpeg reports errors by calling error_exit, which must not return; we
// longjmp back into run(). Only library frames and callback frames holding plain data lie
// between the setjmp and any longjmp, so no destructor is skipped.
class JpegSession {
 public:
  explicit JpegSession(ByteSink& sink) : sink_(sink) {
    cinfo_.err = jpeg_std_error(&error_manager_);
    error_manager_.error_exit = &on_library_error;
    // Warnings and trace messages would go to stderr; the engine reports nothing per file there.
    error_manager_.output_message = [](j_common_ptr) {};
    cinfo_.client_data = this;
    destination_.init_destination = &on_init_destination;
    destination_.empty_output_buffer = &on_buffer_full;
    destination_.term_destination = &on_finish;
  }
  JpegSession(const JpegSession&) = delete;
  JpegSession& operator=(const JpegSession&) = delete;
  ~JpegSession() { jpeg_destroy_compress(&cinfo_); }

  std::expected<void, ImageError> run(const Picture& picture, std::uint8_t quality) {
    const bool gray = is_gray(picture.layout);
    const int channels = channel_count(picture.layout);
    // Row buffers are sized before the setjmp so that no allocation outlives a longjmp unowned.
    reduced_row_.resize(sample_type(picture.layout) == SampleType::u8
                            ? 0
                            : std::size_t{picture.width} * std::size_t(channels));
    converted_row_.resize(gray && channels == 1 ? 0 : std::size_t{picture.width} * (gray ? 1u : 3u));
    return compress(picture, quality);
  }

 private:
  std::expected<void, ImageError> compress(const Picture& picture, std::uint8_t quality) {
    if (setjmp(jump_) != 0) return std::unexpected(std::move(error_));
    const bool gray = is_gray(picture.layout);
    const int channels = channel_count(picture.layout);

    jpeg_create_compress(&cinfo_);
    cinfo_.dest = &destination_;
    cinfo_.image_width = picture.width;
    cinfo_.image_height = picture.height;
    cinfo_.input_components = gray ? 1 : 3;
    // Colour rows arrive already converted to YCbCr by our own equations, so the library does no
    // colour conversion of its own.
    cinfo_.in_color_space = gray ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_set_defaults(&cinfo_);  // JFIF header, component ids 1 (, 2, 3), Annex K.3 Huffman tables
    cinfo_.dct_method = JDCT_ISLOW;
    cinfo_.optimize_coding = FALSE;
    cinfo_.restart_interval = 0;
    cinfo_.restart_in_rows = 0;
    for (int c = 0; c < cinfo_.num_components; ++c) {
      cinfo_.comp_info[c].h_samp_factor = 1;
      cinfo_.comp_info[c].v_samp_factor = 1;
      cinfo_.comp_info[c].quant_tbl_no = c == 0 ? 0 : 1;
    }
    load_quant_table(0, quality);
    if (!gray) load_quant_table(1, quality);

    // Blocks reaching past the right or bottom edge are padded by the library itself, which
    // replicates the last column (when expanding rows to whole blocks) and the last row (when
    // completing the final block row).
    jpeg_start_compress(&cinfo_, TRUE);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      JSAMPROW row = const_cast<JSAMPROW>(encoder_row(picture, y, gray, channels));
      jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    jpeg_finish_compress(&cinfo_);
    return {};
  }

  static JpegSession& of(j_common_ptr cinfo) { return *static_cast<JpegSession*>(cinfo->client_data); }
  static JpegSession& of(j_compress_ptr cinfo) { return *static_cast<JpegSession*>(cinfo->client_data); }

  // The row as the library takes it: 8-bit gray, or 8-bit Y, Cb, Cr.
  const std::uint8_t* encoder_row(const Picture& picture, std::uint32_t y, bool gray, int channels) {
    const std::uint8_t* row = row_as_8bit(picture, y, reduced_row_.data());
    if (gray) {
      if (channels == 1) return row;
      take_first_channel(row, channels, picture.width, converted_row_.data());
      return converted_row_.data();
    }
    rgb_row_to_ycbcr(row, channels, picture.width, converted_row_.data());
    return converted_row_.data();
  }

  void load_quant_table(int index, std::uint8_t quality) {
    const auto table = jpeg_quant_table(index, quality);
    unsigned int entries[64];
    std::copy(table.begin(), table.end(), entries);
    // A scale of 100 keeps our entries as they are: the library computes (e * 100 + 50) / 100.
    jpeg_add_quant_table(&cinfo_, index, entries, 100, TRUE);
  }

  // Hands the first `size` bytes of the destination buffer to the sink; false (with error_ set)
  // when the sink fails.
  bool send(std::size_t size) {
    try {
      auto written = sink_.write({buffer_, size});
      if (written) return true;
      error_ = std::move(written.error());
    } catch (const std::bad_alloc&) {
      error_ = ImageError{"out of memory while writing JPEG output"};
    }
    return false;
  }

  void record_library_error(const char* message) { error_ = ImageError{std::string("JPEG encoder: ") + message}; }

  static void on_library_error(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    of(cinfo).record_library_error(message);
    std::longjmp(of(cinfo).jump_, 1);
  }

  static void on_init_destination(j_compress_ptr cinfo) {
    JpegSession& session = of(cinfo);
    session.destination_.next_output_byte = session.buffer_;
    session.destination_.free_in_buffer = DESTINATION_BUFFER_SIZE;
  }

  static boolean on_buffer_full(j_compress_ptr cinfo) {
    JpegSession& session = of(cinfo);
    // The library hands over the whole buffer here, whatever free_in_buffer says.
    if (!session.send(DESTINATION_BUFFER_SIZE)) std::longjmp(session.jump_, 1);
    on_init_destination(cinfo);
    return TRUE;
  }

  static void on_finish(j_compress_ptr cinfo) {
    JpegSession& session = of(cinfo);
    if (!session.send(DESTINATION_BUFFER_SIZE - session.destination_.free_in_buffer)) {
      std::longjmp(session.jump_, 1);
    }
  }

  ByteSink& sink_;
  jpeg_compress_struct cinfo_{};
  jpeg_error_mgr error_manager_{};
  jpeg_destination_mgr destination_{};
  std::jmp_buf jump_{};
  ImageError error_;
  std::vector<std::uint8_t> reduced_row_;
  std::vector<std::uint8_t> converted_row_;
  std::uint8_t buffer_[DESTINATION_BUFFER_SIZE];
};

}  // namespace

std::expected<void, ImageError> encode_jpeg(const Picture& picture, std::uint8_t quality, ByteSink& sink) {
  if (picture.width < 1 || picture.height < 1 || picture.width > JPEG_MAX_SIDE ||
      picture.height > JPEG_MAX_SIDE) {
    return std::unexpected(ImageError{"JPEG sides must lie in 1..65500, got " + std::to_string(picture.width) +
                                      "x" + std::to_string(picture.height)});
  }
  // On the heap: the session carries its destination buffer and the libjpeg state.
  auto session = std::make_unique<JpegSession>(sink);
  return session->run(picture, quality);
}

}  // namespace vantel::image::codecs
