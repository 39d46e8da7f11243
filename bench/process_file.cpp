// One 12-megapixel JPEG photo through the whole per-file worker (decode, keep-aspect resize into
// 1920 x 1920, encode at quality 85, write, report) against the floor of that job: decoding the
// same file and encoding an already 1920-wide picture with libjpeg-turbo directly, no resize. The
// ratio says what the resize and the rest of the worker add to the two codec calls it cannot avoid.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <jpeglib.h>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch_records.h"
#include "pipeline/picture_decoding.h"
#include "pipeline/process_file.h"
#include "pipeline/resize_step.h"
#include "platform/codecs/byte_sink.h"
#include "platform/codecs/jpeg_encoder.h"
#include "platform/picture.h"
#include "request/request.h"

namespace {

namespace fs = std::filesystem;
using vantel::platform::Picture;
using vantel::platform::PixelLayout;

constexpr std::uint32_t WIDTH = 4000, HEIGHT = 3000;
constexpr std::uint32_t TARGET_WIDTH = 1920, TARGET_HEIGHT = 1440;
constexpr int QUALITY = 85;

// A photo-like test card: smooth gradients with some noise, so the codec gets no easy ride.
Picture test_card(std::uint32_t width, std::uint32_t height) {
  Picture picture = Picture::allocate(width, height, PixelLayout::rgb8);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = picture.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const int base[3] = {static_cast<int>(x * 255 / width), static_cast<int>(y * 255 / height),
                           static_cast<int>((x + y) * 255 / (width + height))};
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
    }
  }
  return picture;
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.string());
  }
  std::fclose(file);
}

struct Inputs {
  fs::path directory, photo, output_dir;
  Picture resized;  // what the floor encodes: a picture already at the worker's output size
  Inputs() {
    directory = fs::temp_directory_path() / ("vantel_bench_process_file_" + std::to_string(::getpid()));
    output_dir = directory / "out";
    fs::create_directories(output_dir);
    photo = directory / "photo.jpg";
    vantel::platform::MemoryByteSink sink;
    if (!vantel::platform::encode_jpeg(test_card(WIDTH, HEIGHT), 90, sink)) throw std::runtime_error("encode");
    write_bytes(photo, sink.bytes());
    resized = test_card(TARGET_WIDTH, TARGET_HEIGHT);
  }
  ~Inputs() { fs::remove_all(directory); }
};

Inputs& inputs() {
  static Inputs instance;
  return instance;
}

// The worker prints a progress line per file; keep those out of the benchmark's table.
class StandardOutputSilenced {
 public:
  StandardOutputSilenced() : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(null_fd);
  }
  ~StandardOutputSilenced() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

void BM_process_file(benchmark::State& state) {
  const std::uint8_t quality = QUALITY;
  const vantel::request::OutputFormat format = vantel::request::OutputFormat::jpg;
  const std::optional<vantel::request::Resize> resize =
      vantel::request::Resize{.width = 1920, .height = 1920, .keep_aspect = true};
  const std::optional<vantel::request::Watermark> watermark;
  const std::optional<vantel::request::Rename> rename;
  std::atomic<std::uint64_t> done_counter{0};
  const std::uint64_t total = 1;
  const vantel::app::BatchContext context{quality, format, resize, watermark, rename, inputs().output_dir,
                                          done_counter, total};
  StandardOutputSilenced silenced;
  for (auto _ : state) {
    auto outcome = vantel::pipeline::process_file(context, 0, inputs().photo);
    if (!std::holds_alternative<vantel::app::FileWritten>(outcome)) state.SkipWithError("process_file failed");
  }
}

void decode_with_library(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  decompress.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompress);
  jpeg_stdio_src(&decompress, file);
  jpeg_read_header(&decompress, TRUE);
  jpeg_start_decompress(&decompress);
  const std::size_t row_bytes = std::size_t{decompress.output_width} * decompress.output_components;
  vantel::platform::PixelBuffer pixels(row_bytes * decompress.output_height);
  while (decompress.output_scanline < decompress.output_height) {
    JSAMPROW row = pixels.data() + row_bytes * decompress.output_scanline;
    jpeg_read_scanlines(&decompress, &row, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  std::fclose(file);
  benchmark::DoNotOptimize(pixels.data());
}

// Encodes like the engine's JPEG encoder does: three components, no chroma subsampling.
void encode_with_library(const Picture& picture, const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, file);
  compress.image_width = picture.width;
  compress.image_height = picture.height;
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, QUALITY, TRUE);
  for (int c = 0; c < 3; ++c) {
    compress.comp_info[c].h_samp_factor = 1;
    compress.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < compress.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(picture.row(compress.next_scanline));
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::fclose(file);
}

void BM_decode_and_encode_floor(benchmark::State& state) {
  const fs::path output = inputs().output_dir / "floor.jpg";
  for (auto _ : state) {
    decode_with_library(inputs().photo);
    encode_with_library(inputs().resized, output);
  }
}

// The worker's three big steps one by one, to show where any excess over the floor comes from.
void BM_step_decode(benchmark::State& state) {
  for (auto _ : state) {
    auto picture = vantel::pipeline::decode_picture_file(inputs().photo);
    if (!picture) state.SkipWithError(picture.error().message.c_str());
    benchmark::DoNotOptimize(picture->pixels.data());
  }
}

void BM_step_resize(benchmark::State& state) {
  auto decoded = vantel::pipeline::decode_picture_file(inputs().photo);
  if (!decoded) return state.SkipWithError(decoded.error().message.c_str());
  const std::optional<vantel::request::Resize> resize =
      vantel::request::Resize{.width = 1920, .height = 1920, .keep_aspect = true};
  for (auto _ : state) {
    state.PauseTiming();
    Picture source = decoded->clone();
    state.ResumeTiming();
    Picture resized = vantel::pipeline::apply_resize(std::move(source), resize);
    benchmark::DoNotOptimize(resized.pixels.data());
  }
}

void BM_step_encode(benchmark::State& state) {
  for (auto _ : state) {
    vantel::platform::MemoryByteSink sink;
    if (!vantel::platform::encode_jpeg(inputs().resized, QUALITY, sink)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(sink.bytes().data());
  }
}

BENCHMARK(BM_step_decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_step_resize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_step_encode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_decode_and_encode_floor)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_process_file)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Keeps every run's time so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      real_[run.run_name.function_name] = run.GetAdjustedRealTime();
      cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Both clocks: on a shared machine the wall-clock ratio also measures the neighbours' load.
  void print_ratio() const {
    for (const auto* times : {&real_, &cpu_}) {
      const auto worker = times->find("BM_process_file");
      const auto floor = times->find("BM_decode_and_encode_floor");
      if (worker == times->end() || floor == times->end()) return;
      std::printf("process_file / (library decode + encode of the 1920-wide result), %s time = %.3f (target: at most 1.30)\n",
                  times == &real_ ? "real" : "CPU", worker->second / floor->second);
    }
  }

 private:
  std::map<std::string, double> real_, cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  inputs();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio();
  benchmark::Shutdown();
  return 0;
}
