// Decoding a 12-megapixel JPEG and PNG through decode_picture_file against the libraries' own
// simplest decoding calls, in the same run, and the ratio between the two. Both sides decode into
// a PixelBuffer, so the ratio measures the adapters and not the cost of fresh memory (plain
// new[] of a 36 MB raster costs the library several times its decoding time in page faults).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "photo_peer.h"
#include "run_times.h"
#include "pipeline/picture_decoding.h"
#include "image/picture.h"

namespace {

namespace fs = std::filesystem;

// 4000 x 3000 is 12 megapixels, so each RGB raster is 4000 * 3000 * 3 = 36,000,000 bytes.
constexpr std::uint32_t WIDTH = 4000, HEIGHT = 3000;

// Encodes at quality 90 with the chroma sampling that jpeg_set_defaults chooses; the error manager
// keeps jpeg_std_error's default exit, so a library error ends the process.
void write_jpeg(const fs::path& path, const std::vector<std::uint8_t>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path.string());
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, file);
  compress.image_width = WIDTH;
  compress.image_height = HEIGHT;
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 90, TRUE);
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < HEIGHT) {
    JSAMPROW row = const_cast<JSAMPLE*>(&rgb[std::size_t{compress.next_scanline} * WIDTH * 3]);
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::fclose(file);
}

void write_png(const fs::path& path, const std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = WIDTH;
  image.height = HEIGHT;
  image.format = PNG_FORMAT_RGB;
  // The simplified libpng API treats a row stride of 0 as packed rows of width * 3 bytes, and it
  // returns 0 on failure.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Both inputs are built from the same test card in a directory named after this process's id; the
// destructor deletes the directory when the static instance is destroyed at exit.
struct Inputs {
  fs::path directory, jpeg, png;
  Inputs() {
    directory = fs::temp_directory_path() / ("vantel_bench_decode_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    jpeg = directory / "card.jpg";
    png = directory / "card.png";
    const auto rgb = vantel::bench::test_card_rgb(WIDTH, HEIGHT);
    write_jpeg(jpeg, rgb);
    write_png(png, rgb);
  }
  ~Inputs() { fs::remove_all(directory); }
};

// The function-local static is built on the first call, and main makes that call in setup, so
// generating the files is never timed by the first benchmark to run.
Inputs& inputs() {
  static Inputs instance;
  return instance;
}

void BM_jpeg_adapter(benchmark::State& state) {
  for (auto _ : state) {
    // The adapter builds its PixelBuffer inside each iteration, just as the library side does at
    // the same place, so both sides pay for the same memory.
    auto picture = vantel::pipeline::decode_picture_file(inputs().jpeg);
    if (!picture) state.SkipWithError(picture.error().message.c_str());
    benchmark::DoNotOptimize(picture->pixels.data());
  }
}

void BM_jpeg_library(benchmark::State& state) {
  for (auto _ : state) {
    const auto pixels = vantel::bench::decode_jpeg_with_library(inputs().jpeg);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_png_adapter(benchmark::State& state) {
  for (auto _ : state) {
    auto picture = vantel::pipeline::decode_picture_file(inputs().png);
    if (!picture) state.SkipWithError(picture.error().message.c_str());
    benchmark::DoNotOptimize(picture->pixels.data());
  }
}

void BM_png_library(benchmark::State& state) {
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_file(&image, inputs().png.c_str());
    // The format is set after begin_read, so finish_read converts to RGB, and PNG_IMAGE_SIZE gives
    // 4000 * 3 * 3000 bytes.
    image.format = PNG_FORMAT_RGB;
    vantel::image::PixelBuffer pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) state.SkipWithError(image.message);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// Each format registers its library run before its adapter run, and every run is timed for at
// least 2 seconds.
BENCHMARK(BM_jpeg_library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_jpeg_adapter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_png_library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_png_adapter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return vantel::bench::run_benchmarks(argc, argv, [] { inputs(); }, [](const vantel::bench::RunTimes& times) {
    for (const std::string format : {"jpeg", "png"}) {
      // The ratio is adapter time over library time, so a value above 1 means decode_picture_file
      // is slower. A line is printed only when ratio yields a value.
      if (const auto ratio = times.ratio("BM_" + format + "_adapter", "BM_" + format + "_library")) {
        std::printf("%s: decode_picture_file / library = %.3f\n", format.c_str(), *ratio);
      }
    }
  });
}
