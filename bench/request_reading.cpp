// Reading the request is the one step that stands between the start and the first conversion; these
// measure it on the largest request (5000 paths) against a plain copy of the same text, the floor of
// any reader that must look at every byte.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "run_times.h"
#include "request/request_reader.h"

namespace {

constexpr int FILE_COUNT = 5000;

// 5000 plain paths, as a photo manager would send them, with every step of the options.
std::string plain_request() {
  std::string text = "{\"files\":[";
  for (int i = 0; i < FILE_COUNT; ++i) {
    if (i > 0) text += ',';
    text += "\"/home/someone/Pictures/2024/holiday/IMG_" + std::to_string(100000 + i) + ".JPG\"";
  }
  text += R"(],"options":{"quality":85,"format":"webp","resize":{"width":1920,"height":1080,"keepAspect":true},)"
          R"("watermark":{"type":"image","value":"/home/someone/logo.png","opacity":0.5,"position":"bottom-right"},)"
          R"("rename":{"prefix":"holiday","start":1}}})";
  return text;
}

// The same request pretty-printed, with every path holding escapes (an escaped slash and a
// non-ASCII name), which sends each path through the unescaping buffer.
std::string escaped_request() {
  std::string text = "{\n  \"files\": [\n";
  for (int i = 0; i < FILE_COUNT; ++i) {
    text += "    \"\\/home\\/someone\\/Bilder\\/F\\u00e4hre_" + std::to_string(100000 + i) + ".jpg\"";
    text += i + 1 < FILE_COUNT ? ",\n" : "\n";
  }
  text += "  ],\n  \"options\": {\"quality\": 85, \"format\": \"png\"}\n}\n";
  return text;
}

void read_benchmark(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto request = vantel::request::read_request(text);
    if (!request) state.SkipWithError(request.error().to_text().c_str());
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void copy_benchmark(benchmark::State& state, const std::string& text) {
  std::vector<char> copy(text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The paths of a request alone, to tell the reader's cost from that of building the path records.
std::vector<std::string> paths_of(const std::string& text) {
  auto request = vantel::request::read_request(text);
  std::vector<std::string> paths;
  if (request) {
    for (const auto& path : request->files) paths.push_back(path.native());
  }
  return paths;
}

const std::string PLAIN = plain_request();
// The plain request with its paths under a key that no record names: the reader checks their syntax
// and keeps nothing, which shows the cost of the pass itself without the path records.
const std::string PLAIN_SKIPPED = "{\"skipped\"" + PLAIN.substr(8, PLAIN.find("]") - 7) + ",\"files\":[]" +
                                  PLAIN.substr(PLAIN.find("]") + 1);
const std::string ESCAPED = escaped_request();

void BM_read_request_plain(benchmark::State& state) { read_benchmark(state, PLAIN); }
BENCHMARK(BM_read_request_plain);
void BM_peer_memcpy_plain(benchmark::State& state) { copy_benchmark(state, PLAIN); }
BENCHMARK(BM_peer_memcpy_plain);
void BM_read_request_paths_skipped(benchmark::State& state) { read_benchmark(state, PLAIN_SKIPPED); }
BENCHMARK(BM_read_request_paths_skipped);

// Peer: only building the 5000 path records from ready texts, which every reader of a Request does.
void BM_peer_build_paths_plain(benchmark::State& state) {
  const std::vector<std::string> paths = paths_of(PLAIN);
  for (auto _ : state) {
    std::vector<std::filesystem::path> files;
    for (const std::string& path : paths) files.emplace_back(path);
    benchmark::DoNotOptimize(files);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(PLAIN.size()));
}
BENCHMARK(BM_peer_build_paths_plain);
void BM_read_request_escaped(benchmark::State& state) { read_benchmark(state, ESCAPED); }
BENCHMARK(BM_read_request_escaped);
void BM_peer_memcpy_escaped(benchmark::State& state) { copy_benchmark(state, ESCAPED); }
BENCHMARK(BM_peer_memcpy_escaped);

}  // namespace

int main(int argc, char** argv) {
  return vantel::bench::run_benchmarks(argc, argv, {}, [](const vantel::bench::RunTimes& times) {
    const auto print_per_megabyte = [&](const std::string& name, const std::string& peer, std::size_t bytes) {
      const auto ours = times.real_ns(name), theirs = times.real_ns(peer);
      if (!ours || !theirs || *theirs <= 0) return;
      const double megabytes = static_cast<double>(bytes) / 1e6;
      std::printf("%s: %.0f us/MB; %s: %.1f us/MB; ratio %.1f (text of %zu bytes)\n", name.c_str(),
                  *ours / 1e3 / megabytes, peer.c_str(), *theirs / 1e3 / megabytes, *ours / *theirs, bytes);
    };
    print_per_megabyte("BM_read_request_plain", "BM_peer_memcpy_plain", PLAIN.size());
    print_per_megabyte("BM_read_request_plain", "BM_peer_build_paths_plain", PLAIN.size());
    print_per_megabyte("BM_read_request_paths_skipped", "BM_peer_memcpy_plain", PLAIN_SKIPPED.size());
    print_per_megabyte("BM_read_request_escaped", "BM_peer_memcpy_escaped", ESCAPED.size());
  });
}
