// An event line is built and printed once per file, on whichever worker wrote the file. These
// measure the building against a plain snprintf of the same bytes (which escapes nothing), and
// printing through the locked line writer against a bare write(2) of the same line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "system/console.h"
#include "request/event.h"

namespace {

using vantel::request::Event;

const std::string TYPICAL_FILE = "/home/someone/out/holiday_2024_0042.webp";
const std::string ESCAPED_FILE = "C:\\Users\\someone\\Pictures\\out\\caf\xc3\xa9 \"best\"\\0042.jpg";

Event progress_event(const std::string& file) {
  return Event{.type = vantel::request::EVENT_PROGRESS,
               .current = 1234,
               .total = 5000,
               .input_bytes = 3'456'789,
               .output_bytes = 987'654,
               .file = file};
}

void BM_format_event_line_typical(benchmark::State& state) {
  const Event event = progress_event(TYPICAL_FILE);
  for (auto _ : state) benchmark::DoNotOptimize(vantel::request::format_event_line(event));
}
BENCHMARK(BM_format_event_line_typical);

void BM_format_event_line_escaped(benchmark::State& state) {
  const Event event = progress_event(ESCAPED_FILE);
  for (auto _ : state) benchmark::DoNotOptimize(vantel::request::format_event_line(event));
}
BENCHMARK(BM_format_event_line_escaped);

// Peer: the same line by snprintf into a fresh string, with no escaping at all.
void BM_peer_snprintf_line(benchmark::State& state) {
  for (auto _ : state) {
    std::string line(256, '\0');
    int length = std::snprintf(line.data(), line.size(),
                               "{\"type\":\"progress\",\"current\":%d,\"total\":%d,\"input_bytes\":%d,"
                               "\"output_bytes\":%d,\"file\":\"%s\",\"code\":null}",
                               1234, 5000, 3'456'789, 987'654, TYPICAL_FILE.c_str());
    line.resize(static_cast<std::size_t>(length));
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_peer_snprintf_line);

class DevNullSink final : public vantel::system::OutputSink {
 public:
  DevNullSink() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~DevNullSink() override { ::close(fd_); }
  std::expected<std::size_t, vantel::system::OsError> write_some(const char* data, std::size_t size) override {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) return std::unexpected(vantel::system::OsError{errno});
    return static_cast<std::size_t>(written);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

void BM_print_line_to_dev_null(benchmark::State& state) {
  DevNullSink sink;
  const std::string line = vantel::request::format_event_line(progress_event(TYPICAL_FILE));
  for (auto _ : state) vantel::system::print_line_to(sink, line);
}
BENCHMARK(BM_print_line_to_dev_null)->Threads(1)->Threads(4);

// Peer: one bare write of the finished line and its line feed, no lock and no copy.
void BM_peer_write_dev_null(benchmark::State& state) {
  DevNullSink sink;
  const std::string line = vantel::request::format_event_line(progress_event(TYPICAL_FILE)) + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(::write(sink.fd(), line.data(), line.size()));
}
BENCHMARK(BM_peer_write_dev_null)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
