// Our own PNM, farbfeld, BMP, TGA and DDS decoders on large in-memory files, each against a peer
// measured in the same run: for the raw formats a memcpy of the raster into a fresh PixelBuffer
// (the least any decoder must do), for DXT1 libsquish's own DecompressImage into a fresh PixelBuffer. The ratio
// ours / peer is printed after the table.
//
// Debian builds libsquish with OpenMP, so DecompressImage spreads over every core while our
// decoder stays on the one thread that handles the file. Run with OMP_NUM_THREADS=1 for a
// one-thread comparison (libgomp reads it before main runs).
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "run_times.h"
#include "image/codecs/byte_source.h"
#include "image/codecs/dds_decoder.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/farbfeld_decoder.h"
#include "image/codecs/pnm_decoder.h"
#include "image/codecs/bmp_decoder.h"
#include "image/codecs/tga_decoder.h"
#include "image/picture.h"

namespace {

using vantel::image::codecs::ByteSource;
using vantel::image::codecs::DecodeBudget;
using vantel::image::codecs::MemoryByteSource;
using vantel::image::PixelBuffer;

constexpr std::uint32_t WIDTH = 4000, HEIGHT = 3000;
constexpr std::uint32_t TEXTURE_SIDE = 4096;

std::vector<std::uint8_t> random_bytes(std::size_t count, unsigned seed) {
  std::vector<std::uint8_t> bytes(count);
  std::mt19937 random(seed);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

void append_text(std::vector<std::uint8_t>& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

void put_u32_le(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct Inputs {
  std::vector<std::uint8_t> ppm8, ppm16, farbfeld, bmp24, tga24, dxt1;
  std::size_t ppm8_raster, ppm16_raster, farbfeld_raster, dxt1_blocks;

  Inputs() {
    ppm8_raster = std::size_t{WIDTH} * HEIGHT * 3;
    append_text(ppm8, "P6\n4000 3000\n255\n");
    const auto rgb = random_bytes(ppm8_raster, 1);
    ppm8.insert(ppm8.end(), rgb.begin(), rgb.end());

    // maxval 1000 takes the stretching path; samples are kept below it.
    ppm16_raster = ppm8_raster * 2;
    append_text(ppm16, "P6\n4000 3000\n1000\n");
    for (std::size_t i = 0; i < ppm8_raster; ++i) {
      const unsigned sample = rgb[i] * 3u;
      ppm16.push_back(static_cast<std::uint8_t>(sample >> 8));
      ppm16.push_back(static_cast<std::uint8_t>(sample));
    }

    farbfeld_raster = std::size_t{WIDTH / 2} * (HEIGHT / 2) * 8;
    append_text(farbfeld, "farbfeld");
    for (std::uint32_t side : {WIDTH / 2, HEIGHT / 2}) {
      for (int shift = 24; shift >= 0; shift -= 8) farbfeld.push_back(static_cast<std::uint8_t>(side >> shift));
    }
    const auto samples = random_bytes(farbfeld_raster, 2);
    farbfeld.insert(farbfeld.end(), samples.begin(), samples.end());

    // The same samples as a bottom-up 24-bit BMP (rows of 12000 bytes need no padding) and as a
    // raw 24-bit TGA; both store B, G, R, so each pixel is reordered on the way.
    bmp24.assign(54, 0);
    bmp24[0] = 'B';
    bmp24[1] = 'M';
    put_u32_le(&bmp24[10], 54);
    put_u32_le(&bmp24[14], 40);
    put_u32_le(&bmp24[18], WIDTH);
    put_u32_le(&bmp24[22], HEIGHT);
    bmp24[26] = 1;
    bmp24[28] = 24;
    bmp24.insert(bmp24.end(), rgb.begin(), rgb.end());
    tga24.assign(18, 0);
    tga24[2] = 2;
    put_u32_le(&tga24[12], WIDTH | (HEIGHT << 16));
    tga24[16] = 24;
    tga24.insert(tga24.end(), rgb.begin(), rgb.end());

    // Any 8 bytes are a valid DXT1 block.
    dxt1_blocks = std::size_t{TEXTURE_SIDE / 4} * (TEXTURE_SIDE / 4) * 8;
    dxt1.assign(128, 0);
    std::memcpy(dxt1.data(), "DDS ", 4);
    put_u32_le(&dxt1[4], 124);
    put_u32_le(&dxt1[12], TEXTURE_SIDE);
    put_u32_le(&dxt1[16], TEXTURE_SIDE);
    put_u32_le(&dxt1[76], 32);
    put_u32_le(&dxt1[80], 0x4);
    std::memcpy(&dxt1[84], "DXT1", 4);
    const auto blocks = random_bytes(dxt1_blocks, 3);
    dxt1.insert(dxt1.end(), blocks.begin(), blocks.end());
  }
};

Inputs& inputs() {
  static Inputs instance;
  return instance;
}

// Typed, so that a decoder's name picks its whole-picture overload.
using WholeDecoder = std::expected<vantel::image::Picture, vantel::image::ImageError> (*)(ByteSource&, DecodeBudget&);

template <WholeDecoder decode>
void run_decoder(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  for (auto _ : state) {
    MemoryByteSource source(file);
    DecodeBudget budget;
    auto picture = decode(source, budget);
    if (!picture) state.SkipWithError(picture.error().message.c_str());
    benchmark::DoNotOptimize(picture->pixels.data());
  }
}

void copy_raster(benchmark::State& state, const std::vector<std::uint8_t>& file, std::size_t raster) {
  for (auto _ : state) {
    PixelBuffer pixels(raster);
    std::memcpy(pixels.data(), file.data() + (file.size() - raster), raster);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_ppm8_ours(benchmark::State& state) { run_decoder<vantel::image::codecs::decode_pnm>(state, inputs().ppm8); }
void BM_ppm8_peer(benchmark::State& state) { copy_raster(state, inputs().ppm8, inputs().ppm8_raster); }
void BM_ppm16_ours(benchmark::State& state) { run_decoder<vantel::image::codecs::decode_pnm>(state, inputs().ppm16); }
void BM_ppm16_peer(benchmark::State& state) { copy_raster(state, inputs().ppm16, inputs().ppm16_raster); }
void BM_farbfeld_ours(benchmark::State& state) {
  run_decoder<vantel::image::codecs::decode_farbfeld>(state, inputs().farbfeld);
}
void BM_farbfeld_peer(benchmark::State& state) { copy_raster(state, inputs().farbfeld, inputs().farbfeld_raster); }
void BM_bmp24_ours(benchmark::State& state) { run_decoder<vantel::image::codecs::decode_bmp>(state, inputs().bmp24); }
void BM_bmp24_peer(benchmark::State& state) { copy_raster(state, inputs().bmp24, inputs().ppm8_raster); }
void BM_tga24_ours(benchmark::State& state) { run_decoder<vantel::image::codecs::decode_tga>(state, inputs().tga24); }
void BM_tga24_peer(benchmark::State& state) { copy_raster(state, inputs().tga24, inputs().ppm8_raster); }
void BM_dxt1_ours(benchmark::State& state) { run_decoder<vantel::image::codecs::decode_dds>(state, inputs().dxt1); }
void BM_dxt1_peer(benchmark::State& state) {
  for (auto _ : state) {
    PixelBuffer pixels(std::size_t{TEXTURE_SIDE} * TEXTURE_SIDE * 4);
    squish::DecompressImage(pixels.data(), TEXTURE_SIDE, TEXTURE_SIDE, inputs().dxt1.data() + 128, squish::kDxt1);
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(BM_ppm8_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ppm8_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ppm16_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ppm16_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_farbfeld_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_farbfeld_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bmp24_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bmp24_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tga24_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tga24_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dxt1_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dxt1_ours)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vantel::bench::run_benchmarks(argc, argv, [] { inputs(); }, [](const vantel::bench::RunTimes& times) {
    for (const std::string format : {"ppm8", "ppm16", "farbfeld", "bmp24", "tga24", "dxt1"}) {
      if (const auto ratio = times.ratio("BM_" + format + "_ours", "BM_" + format + "_peer")) {
        std::printf("%s: ours / peer = %.3f\n", format.c_str(), *ratio);
      }
    }
  });
}
