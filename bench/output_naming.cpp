// Output naming runs once per file on every worker; these measure its cost against the plain
// standard-library way of doing the same join, and the prefix cleaner against a bare copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run_times.h"
#include "pipeline/output_naming.h"
#include "text/unicode_properties.h"

namespace {

using vantel::request::OutputFormat;
using vantel::request::Rename;

const std::filesystem::path OUTPUT_DIR = "/tmp/vantel/out";
const std::filesystem::path INPUT = "/home/someone/Pictures/2024/holiday.final.PNG";
// Latin with accents, Cyrillic, CJK, full-width digits, an emoji and punctuation.
const std::string MIXED_PREFIX =
    "Caf\xC3\xA9 Cr\xC3\xA8me \xD0\xBA\xD0\xBE\xD1\x82 \xE4\xB8\xAD\xE6\x96\x87 "
    "\xEF\xBC\x91\xEF\xBC\x92 \xF0\x9F\x98\x80 trip-2024_v2!";

void BM_build_output_path_from_stem(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vantel::pipeline::build_output_path(OUTPUT_DIR, INPUT, 7, OutputFormat::webp, std::nullopt));
  }
}
BENCHMARK(BM_build_output_path_from_stem);

// Peer: what std::filesystem offers for the same job (without the stem rules and text checks).
void BM_peer_filesystem_stem_join(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(OUTPUT_DIR / (INPUT.stem().native() + ".webp"));
  }
}
BENCHMARK(BM_peer_filesystem_stem_join);

void BM_build_output_path_with_rename(benchmark::State& state) {
  const std::optional<Rename> rule = Rename{MIXED_PREFIX, 1};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vantel::pipeline::build_output_path(OUTPUT_DIR, INPUT, 4321, OutputFormat::jpg, rule));
  }
}
BENCHMARK(BM_build_output_path_with_rename);

void BM_sanitize_prefix_mixed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vantel::pipeline::sanitize_prefix(MIXED_PREFIX));
}
BENCHMARK(BM_sanitize_prefix_mixed);

// Peer: the floor of any cleaner that builds a new text, a plain copy of the prefix.
void BM_peer_copy_prefix(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::string(MIXED_PREFIX));
}
BENCHMARK(BM_peer_copy_prefix);

void BM_alphabetic_lookup_whole_bmp(benchmark::State& state) {
  for (auto _ : state) {
    unsigned count = 0;
    for (char32_t c = 0; c < 0x10000; ++c) count += vantel::text::has_alphabetic_property(c);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * 0x10000);
}
BENCHMARK(BM_alphabetic_lookup_whole_bmp);

}  // namespace

int main(int argc, char** argv) {
  return vantel::bench::run_benchmarks(argc, argv, {}, [](const vantel::bench::RunTimes& times) {
    const auto print_ratio = [&](const std::string& name, const std::string& peer) {
      if (const auto ratio = times.ratio(name, peer)) std::printf("%s / %s = %.2f\n", name.c_str(), peer.c_str(), *ratio);
    };
    print_ratio("BM_build_output_path_from_stem", "BM_peer_filesystem_stem_join");
    print_ratio("BM_sanitize_prefix_mixed", "BM_peer_copy_prefix");
  });
}
