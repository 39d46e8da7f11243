// Prints event lines the way the engine does, for tests that need a real standard output.
//
//   emit_events lines N          N "complete" lines from the main thread, then exit 0
//   emit_events concurrent N T   N "progress" lines from T pool threads; line i has current = i,
//                                total = N, and a file path of "/out/i-" and (i * 397) % 2500
//                                letters, whose count is repeated as output_bytes
// A failed write ends the program like the engine: the report on standard error, exit status 101.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/console.h"
#include "system/fatal_error.h"
#include "system/work_pool.h"
#include "request/event.h"

namespace {

using vantel::request::emit_event_to;
using vantel::request::Event;

int emit_lines(std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    emit_event_to(vantel::system::standard_output_sink(), Event{.type = vantel::request::EVENT_COMPLETE, .current = i, .total = count});
  }
  return 0;
}

int emit_concurrently(std::uint64_t count, std::size_t threads) {
  vantel::system::parallel_for_each_index(
      count, threads,
      [count](std::size_t i) {
        std::uint64_t filler = (i * 397) % 2500;
        emit_event_to(vantel::system::standard_output_sink(), Event{.type = vantel::request::EVENT_PROGRESS,
                         .current = i,
                         .total = count,
                         .input_bytes = 0,
                         .output_bytes = filler,
                         .file = "/out/" + std::to_string(i) + "-" + std::string(filler, 'x')});
      },
      vantel::system::report_fatal_exception);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vantel::system::prepare_standard_streams();
  return vantel::system::run_reporting_fatal_errors([&] {
    std::string mode = argc > 1 ? argv[1] : "";
    std::uint64_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    if (mode == "lines") return emit_lines(count);
    if (mode == "concurrent" && argc > 3) return emit_concurrently(count, std::strtoull(argv[3], nullptr, 10));
    return 2;
  });
}
