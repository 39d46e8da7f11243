// The codec floor of a JPEG batch, the peer that bench_batch runs next to the engine: the least
// work any program converting these files must do with libjpeg-turbo, and nothing else.
//
//   bench_batch_floor THREADS RASTER_FILE WIDTH HEIGHT OUTPUT_DIR INPUT...
//
// THREADS workers take the inputs from a shared counter. Per input a worker decodes the whole
// JPEG to RGB with the library's default settings into a buffer it keeps, encodes the raster read
// from RASTER_FILE (WIDTH x HEIGHT interleaved 8-bit RGB, made by the caller beforehand) at quality
// 85 without chroma subsampling into a memory buffer it keeps, and writes that to OUTPUT_DIR under
// the input's stem with ".jpg". There is no resize: the gap between the engine and this program is
// what the engine adds to the two codec calls it cannot avoid. Prints nothing on success; exits
// with status 1 and a message on standard error at the first failure.
//
// It links nothing but libjpeg-turbo and the C++ library, so that its peak memory is the codecs'.

#include <sys/mman.h>

// jpeglib.h relies on size_t and FILE being declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int OUTPUT_QUALITY = 85;

// Reports the failure on standard error and ends the process with status 1 at once, from any
// thread: the benchmark only needs to know that the floor did not finish.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_batch_floor: %s\n", message.c_str());
  std::_Exit(EXIT_FAILURE);
}

// libjpeg-turbo's fatal error handler: print the library's message, then fail as above instead of
// the library's exit(), which would run static destructors under the other workers.
[[noreturn]] void fail_on_library_error(j_common_ptr codec) {
  char message[JMSG_LENGTH_MAX];
  codec->err->format_message(codec, message);
  fail(std::string("libjpeg-turbo: ") + message);
}

// The text as a positive whole number; fails when it is not one.
std::uint32_t parse_positive(std::string_view text, const char* what) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) {
    fail(std::string("bad ") + what + ": " + std::string(text));
  }
  return value;
}

// Memory for pictures, kept for the next one. It comes straight from mmap, and from 4 MiB on in
// whole huge pages that the kernel is asked to back as such (as the engine does for its large
// pictures): with 4 KiB pages the first touch of a 36 MB raster costs thousands of page faults,
// which are not codec work, while a small raster in a 2 MiB page would only inflate the peak
// memory. It is never zeroed by hand either, since every byte is written before it is read.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ~ByteBuffer() {
    if (bytes_ != nullptr) ::munmap(bytes_, size_);
  }

  std::uint8_t* data() const { return bytes_; }

  // Makes room for `size` bytes, keeping neither the old bytes nor a smaller mapping.
  void reserve_at_least(std::size_t size) {
    if (size <= size_) return;
    constexpr std::size_t HUGE_PAGES_FROM = std::size_t{4} << 20, HUGE_PAGE = std::size_t{2} << 20, PAGE = 4096;
    const bool huge = size >= HUGE_PAGES_FROM;
    const std::size_t unit = huge ? HUGE_PAGE : PAGE;
    const std::size_t mapped = (size + unit - 1) / unit * unit;
    void* bytes = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) fail("out of memory");
    if (huge) ::madvise(bytes, mapped, MADV_HUGEPAGE);
    if (bytes_ != nullptr) ::munmap(bytes_, size_);
    bytes_ = static_cast<std::uint8_t*>(bytes);
    size_ = mapped;
  }

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// Reads the file, which must be exactly `size` bytes long, into `bytes`.
void read_file_of_size(const fs::path& path, std::size_t size, ByteBuffer& bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) fail("cannot open " + path.string());
  bytes.reserve_at_least(size);
  const bool whole = std::fread(bytes.data(), 1, size, file) == size && std::fgetc(file) == EOF;
  std::fclose(file);
  if (!whole) fail(path.string() + " is not WIDTH x HEIGHT x 3 bytes long");
}

// What every worker reads and none changes.
struct FloorJob {
  unsigned threads = 0;
  ByteBuffer raster;  // the picture each input is replaced by, interleaved RGB
  std::uint32_t width = 0, height = 0;
  fs::path output_dir;
  std::vector<fs::path> inputs;
};

// The job from the command line described at the top of this file, the raster read in; fails on
// a missing or malformed argument.
FloorJob read_command_line(int argc, char** argv) {
  if (argc < 7) fail("usage: bench_batch_floor THREADS RASTER_FILE WIDTH HEIGHT OUTPUT_DIR INPUT...");
  FloorJob job;
  job.threads = parse_positive(argv[1], "thread count");
  job.width = parse_positive(argv[3], "width");
  job.height = parse_positive(argv[4], "height");
  read_file_of_size(argv[2], std::size_t{job.width} * job.height * 3, job.raster);
  job.output_dir = argv[5];
  job.inputs.assign(argv + 6, argv + argc);
  return job;
}

// A libjpeg-turbo destination that writes into a vector and keeps its capacity from one picture
// to the next, so that a worker allocates only until it has seen its largest output.
class ReusedMemoryDestination {
 public:
  ReusedMemoryDestination() {
    manager_.init_destination = &ReusedMemoryDestination::start;
    manager_.empty_output_buffer = &ReusedMemoryDestination::grow;
    manager_.term_destination = &ReusedMemoryDestination::finish;
  }
  ReusedMemoryDestination(const ReusedMemoryDestination&) = delete;
  ReusedMemoryDestination& operator=(const ReusedMemoryDestination&) = delete;

  // Makes `compress` write here; the previous picture's bytes are dropped when it starts.
  void attach(jpeg_compress_struct& compress) {
    compress.dest = &manager_;
    compress.client_data = this;
  }

  // The encoded bytes of the last finished picture.
  std::span<const std::uint8_t> bytes() const { return {buffer_.data(), used_}; }

 private:
  static ReusedMemoryDestination& of(j_compress_ptr compress) {
    return *static_cast<ReusedMemoryDestination*>(compress->client_data);
  }
  static void start(j_compress_ptr compress) {
    ReusedMemoryDestination& self = of(compress);
    if (self.buffer_.empty()) self.buffer_.resize(1 << 16);
    self.used_ = 0;
    self.manager_.next_output_byte = self.buffer_.data();
    self.manager_.free_in_buffer = self.buffer_.size();
  }
  // The library calls this when the buffer is full, with all of it written.
  static boolean grow(j_compress_ptr compress) {
    ReusedMemoryDestination& self = of(compress);
    const std::size_t full = self.buffer_.size();
    self.buffer_.resize(full * 2);
    self.manager_.next_output_byte = self.buffer_.data() + full;
    self.manager_.free_in_buffer = self.buffer_.size() - full;
    return TRUE;
  }
  static void finish(j_compress_ptr compress) {
    ReusedMemoryDestination& self = of(compress);
    self.used_ = self.buffer_.size() - self.manager_.free_in_buffer;
  }

  jpeg_destination_mgr manager_{};
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

// Decodes the whole file to RGB with the library's defaults into `pixels`, which grows as needed
// and is never shrunk.
void decode_into(const fs::path& input, ByteBuffer& pixels, std::vector<JSAMPROW>& rows) {
  FILE* file = std::fopen(input.c_str(), "rb");
  if (file == nullptr) fail("cannot open " + input.string());
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  decompress.err = jpeg_std_error(&errors);
  errors.error_exit = fail_on_library_error;
  jpeg_create_decompress(&decompress);
  jpeg_stdio_src(&decompress, file);
  jpeg_read_header(&decompress, TRUE);
  decompress.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decompress);
  const std::size_t row_bytes = std::size_t{decompress.output_width} * decompress.output_components;
  pixels.reserve_at_least(row_bytes * decompress.output_height);
  rows.resize(decompress.output_height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = pixels.data() + row_bytes * y;
  while (decompress.output_scanline < decompress.output_height) {
    jpeg_read_scanlines(&decompress, rows.data() + decompress.output_scanline,
                        decompress.output_height - decompress.output_scanline);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  std::fclose(file);
}

// Encodes the job's raster at OUTPUT_QUALITY, all three components at full resolution, into
// `destination`.
void encode_raster(const FloorJob& job, ReusedMemoryDestination& destination, std::vector<JSAMPROW>& rows) {
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  errors.error_exit = fail_on_library_error;
  jpeg_create_compress(&compress);
  destination.attach(compress);
  compress.image_width = job.width;
  compress.image_height = job.height;
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, OUTPUT_QUALITY, TRUE);
  for (int c = 0; c < 3; ++c) {
    compress.comp_info[c].h_samp_factor = 1;
    compress.comp_info[c].v_samp_factor = 1;
  }
  const std::size_t row_bytes = std::size_t{job.width} * 3;
  rows.resize(job.height);
  std::uint8_t* raster = job.raster.data();  // the library only reads the rows
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = raster + row_bytes * y;
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < compress.image_height) {
    jpeg_write_scanlines(&compress, rows.data() + compress.next_scanline, compress.image_height - compress.next_scanline);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
}

// Writes the bytes as the whole file; fails when it cannot.
void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot create " + path.string());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) fail("cannot write " + path.string());
}

// One worker: inputs from the shared counter until none is left, with buffers of its own.
void convert_until_done(const FloorJob& job, std::atomic<std::size_t>& next_input) {
  ByteBuffer decoded;
  std::vector<JSAMPROW> rows;
  ReusedMemoryDestination encoded;
  for (std::size_t index; (index = next_input.fetch_add(1)) < job.inputs.size();) {
    const fs::path& input = job.inputs[index];
    decode_into(input, decoded, rows);
    encode_raster(job, encoded, rows);
    write_file(job.output_dir / input.filename().replace_extension(".jpg"), encoded.bytes());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const FloorJob job = read_command_line(argc, argv);
  std::atomic<std::size_t> next_input{0};
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < job.threads; ++t) workers.emplace_back(convert_until_done, std::cref(job), std::ref(next_input));
  workers.clear();  // joins: any failure has ended the process before this returns
  return EXIT_SUCCESS;
}
