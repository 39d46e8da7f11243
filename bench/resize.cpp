// Lanczos-3 resizing of 8-bit RGB and gray pictures, timed beside Pillow's LANCZOS filter on the same
// pixels in the same run, and the memory one resize allocates beyond its result.
//
// Pillow runs in a python3 subprocess (Debian's python3-pil) and times Image.resize alone with
// time.perf_counter; both sides report the best of the same number of single-threaded runs, which is the figure
// least disturbed by other work on a shared machine.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/resample.h"

// Allocation counting. malloc is interposed for the whole process (operator new and the small
// PixelBuffer allocations go through it) and mmap for the large PixelBuffers; both count only
// while a resize is being measured.
namespace {
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> counted_bytes{0};
}  // namespace

extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) counted_bytes.fetch_add(size, std::memory_order_relaxed);
  return __libc_malloc(size);
}

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  if (counting.load(std::memory_order_relaxed) && (flags & MAP_ANONYMOUS)) {
    counted_bytes.fetch_add(length, std::memory_order_relaxed);
  }
  return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

namespace {

using vantel::image::Picture;
using vantel::image::PixelLayout;

constexpr int RUNS = 15;

struct ResizeCase {
  std::uint32_t source_width, source_height, target_width, target_height;
  PixelLayout layout;
};

constexpr ResizeCase CASES[] = {{4000, 3000, 1920, 1440, PixelLayout::rgb8},
                                {1000, 750, 2000, 1500, PixelLayout::rgb8},
                                {1000, 750, 2000, 1500, PixelLayout::gray8}};

bool is_gray(const ResizeCase& c) { return c.layout == PixelLayout::gray8; }

std::vector<std::string> summary_lines;

Picture test_picture(const ResizeCase& c) {
  Picture picture = Picture::allocate(c.source_width, c.source_height, c.layout);
  const std::size_t channels = is_gray(c) ? 1 : 3;
  std::mt19937 rng(42);
  auto samples = picture.samples<std::uint8_t>();
  // A gradient with noise, so neither side sees flat data.
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = std::uint8_t((k / channels % 4096) / 16 + rng() % 64);
  return picture;
}

// Pillow's best time in seconds for the same resize of the same pixels, or a negative value
// when python3 with Pillow cannot be run.
double pillow_seconds(const Picture& picture, const ResizeCase& c) {
  const std::filesystem::path raw = std::filesystem::temp_directory_path() /
                                    ("vantel_bench_resize_" + std::to_string(getpid()) + ".raw");
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture.pixels.data()), std::streamsize(picture.pixels.size()));
  }
  const std::string script =
      "import sys, time\n"
      "from PIL import Image\n"
      "path, mode, (W, H, w, h, runs) = sys.argv[1], sys.argv[2], map(int, sys.argv[3:])\n"
      "im = Image.frombytes(mode, (W, H), open(path, 'rb').read())\n"
      "times = []\n"
      "for _ in range(runs):\n"
      "    t = time.perf_counter(); im.resize((w, h), Image.LANCZOS); times.append(time.perf_counter() - t)\n"
      "print(min(times))\n";
  // Debian's interpreter first: it is the one that python3-pil installs into.
  const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = std::string(python) + " -c \"" + script + "\" " + raw.string() + " " +
                              (is_gray(c) ? "L " : "RGB ") + std::to_string(c.source_width) + " " + std::to_string(c.source_height) + " " +
                              std::to_string(c.target_width) + " " + std::to_string(c.target_height) + " " +
                              std::to_string(RUNS);
  double seconds = -1.0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
    pclose(pipe);
  }
  std::filesystem::remove(raw);
  return seconds;
}

void resize_8bit(benchmark::State& state, ResizeCase c) {
  const Picture source = test_picture(c);

  counted_bytes = 0;
  counting = true;
  Picture measured = vantel::image::resize_to_size(source, c.target_width, c.target_height);
  counting = false;
  const std::uint64_t allocated = counted_bytes;
  const std::uint64_t result_bytes = measured.pixels.size();
  measured = Picture{};

  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Picture result = vantel::image::resize_to_size(source, c.target_width, c.target_height);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(result.pixels.data());
  }
  const double ours = *std::min_element(times.begin(), times.end());
  const double pillow = pillow_seconds(source, c);

  state.counters["ms"] = ours * 1e3;
  state.counters["pillow_ms"] = pillow * 1e3;
  state.counters["vs_pillow"] = pillow > 0 ? ours / pillow : 0.0;
  state.counters["work_bytes"] = double(allocated - result_bytes);

  char line[512];
  std::snprintf(line, sizeof line,
                "%ux%u -> %ux%u %s: %.1f ms, Pillow %.1f ms, ratio %.2f; source %zu B, result %llu B, "
                "allocated %llu B, work memory beyond the result %llu B",
                c.source_width, c.source_height, c.target_width, c.target_height, is_gray(c) ? "gray8" : "rgb8", ours * 1e3, pillow * 1e3,
                pillow > 0 ? ours / pillow : 0.0, source.pixels.size(), (unsigned long long)result_bytes,
                (unsigned long long)allocated, (unsigned long long)(allocated - result_bytes));
  summary_lines.push_back(line);
}

}  // namespace

int main(int argc, char** argv) {
  for (const ResizeCase& c : CASES) {
    const std::string name = std::string(is_gray(c) ? "resize_gray8/" : "resize_rgb8/") + std::to_string(c.source_width) + "x" + std::to_string(c.source_height) +
                             "_to_" + std::to_string(c.target_width) + "x" + std::to_string(c.target_height);
    benchmark::RegisterBenchmark(name.c_str(), resize_8bit, c)
        ->Iterations(RUNS)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& line : summary_lines) std::printf("%s\n", line.c_str());
  return 0;
}
