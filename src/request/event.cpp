/*
 * Builds an event's JSON line field by field in the fixed key order, then hands it to the
 * console's print_line_to.
 */
#include "request/event.h"

#include <utility>

#include "request/json_writer.h"
#include "system/console.h"

namespace vantel::request {

std::string format_event_line(const Event& event) {
  std::string line;
  // This fits a typical line without regrowth; longer files or codes only make the string grow.
  line.reserve(EVENT_BUFFER_CAPACITY);
  line += '{';
  json_write_string_field(line, "type", event.type);
  json_write_optional_u64_field(line, "current", event.current);
  json_write_optional_u64_field(line, "total", event.total);
  json_write_optional_u64_field(line, "input_bytes", event.input_bytes);
  json_write_optional_u64_field(line, "output_bytes", event.output_bytes);
  json_write_optional_string_field(line, "file", event.file);
  json_write_optional_string_field(line, "code", event.code);
  json_write_end_object(line);
  return line;
}

// The event is taken by value, so its owned file name is released when the call returns.
void emit_event_to(system::OutputSink& sink, Event event) { system::print_line_to(sink, format_event_line(event)); }


}  // namespace vantel::request
