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
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/batch_records.h"
#include "photo_peer.h"
#include "run_times.h"
#include "pipeline/picture_decoding.h"
#include "pipeline/process_file.h"
#include "pipeline/resize_step.h"
#include "image/codecs/byte_sink.h"
#include "image/codecs/jpeg_encoder.h"
#include "image/picture.h"
#include "request/request.h"

namespace {

namespace fs = std::filesystem;
using vantel::image::Picture;
using vantel::image::PixelLayout;

constexpr std::uint32_t WIDTH = 4000, HEIGHT = 3000;
constexpr std::uint32_t TARGET_WIDTH = 1920, TARGET_HEIGHT = 1440;
constexpr int QUALITY = 85;

// The test card as a picture the engine's own encoder can take.
Picture test_card(std::uint32_t width, std::uint32_t height) {
  Picture picture = Picture::allocate(width, height, PixelLayout::rgb8);
  const auto rgb = vantel::bench::test_card_rgb(width, height);
  std::copy(rgb.begin(), rgb.end(), picture.pixels.data());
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
    vantel::image::codecs::MemoryByteSink sink;
    if (!vantel::image::codecs::encode_jpeg(test_card(WIDTH, HEIGHT), 90, sink)) throw std::runtime_error("encode");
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
  const vantel::request::Options options{
      .quality = QUALITY,
      .format = vantel::request::OutputFormat::jpg,
      .resize = vantel::request::Resize{.width = 1920, .height = 1920, .keep_aspect = true},
      .watermark = std::nullopt,
      .rename = std::nullopt};
  std::atomic<std::uint64_t> done_counter{0};
  vantel::pipeline::WatermarkCache watermark_cache{std::filesystem::path()};
  const vantel::pipeline::BatchContext context{.options = options,
                                               .output_dir = inputs().output_dir,
                                               .watermark_cache = watermark_cache,
                                               .done_counter = done_counter,
                                               .total = 1,
                                               .event_sink = vantel::system::standard_output_sink()};
  StandardOutputSilenced silenced;
  for (auto _ : state) {
    auto outcome = vantel::pipeline::process_file(context, 0, inputs().photo);
    if (!std::holds_alternative<vantel::pipeline::FileWritten>(outcome)) state.SkipWithError("process_file failed");
  }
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
    benchmark::DoNotOptimize(vantel::bench::decode_jpeg_with_library(inputs().photo).data());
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
    vantel::image::codecs::MemoryByteSink sink;
    if (!vantel::image::codecs::encode_jpeg(inputs().resized, QUALITY, sink)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(sink.bytes().data());
  }
}

BENCHMARK(BM_step_decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_step_resize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_step_encode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_decode_and_encode_floor)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_process_file)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  return vantel::bench::run_benchmarks(argc, argv, [] { inputs(); }, [](const vantel::bench::RunTimes& times) {
    // Both clocks: on a shared machine the wall-clock ratio also measures the neighbours' load.
    const auto real = times.ratio("BM_process_file", "BM_decode_and_encode_floor");
    const auto cpu = times.cpu_ratio("BM_process_file", "BM_decode_and_encode_floor");
    for (const auto& [clock, ratio] : {std::pair{"real", real}, std::pair{"CPU", cpu}}) {
      if (!ratio) continue;
      std::printf("process_file / (library decode + encode of the 1920-wide result), %s time = %.3f (target: at most 1.30)\n",
                  clock, *ratio);
    }
  });
}
