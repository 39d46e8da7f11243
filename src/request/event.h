// Event: one line of the event stream on standard output, and emit_event_to, which prints it.
//
// Every line holds the seven keys in the order of the fields below, null where a value is absent,
// compact, ended by one line feed. emit_event_to may be called from any thread; each call builds
// its own line and the lines never interleave. The sink is standard output in the program; a test
// hands it a sink of its own to read the exact bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/console.h"

namespace vantel::request {

// The three event types.
inline constexpr std::string_view EVENT_PROGRESS = "progress";
inline constexpr std::string_view EVENT_ERROR = "error";
inline constexpr std::string_view EVENT_COMPLETE = "complete";

// Initial size of the buffer a line is built in; longer lines grow it.
inline constexpr std::size_t EVENT_BUFFER_CAPACITY = 128;

struct Event {
  std::string_view type = {};  // one of the three constants above
  std::optional<std::uint64_t> current = {};
  std::optional<std::uint64_t> total = {};
  std::optional<std::uint64_t> input_bytes = {};
  std::optional<std::uint64_t> output_bytes = {};
  std::optional<std::string> file = {};       // owned by the event
  std::optional<std::string_view> code = {};  // borrowed: the caller keeps the text alive for the call
};

// The event's line without its line feed, for example
// {"type":"complete","current":9,"total":10,"input_bytes":null,"output_bytes":null,"file":null,"code":null}
// Cannot fail.
std::string format_event_line(const Event& event);

// Prints the event's line to `sink` under the process-wide standard-output lock (print_line_to)
// and releases the event. Returns once the line has reached the sink; a failed write throws
// FatalError (see print_line_to).
void emit_event_to(system::OutputSink& sink, Event event);

}  // namespace vantel::request
