/*
 * Checks the exact text of event lines. format_event_line writes the same seven keys in a fixed
 * order, puts null in every field an Event leaves unset, and escapes strings as JSON.
 * emit_event_to writes that line plus a single line feed to the sink it is given. Long paths must
 * make the formatter grow beyond its initial buffer rather than cut the line.
 */
#include "request/event.h"

#include <gtest/gtest.h>

#include "support/recording_sink.h"

namespace vantel::request {
namespace {

// The three kinds of line; the backslashes of a Windows output path are doubled.
TEST(FormatEventLine, WritesTheThreeKindsOfLine) {
  // The C++ literal holds single backslashes; the expected JSON doubles each one.
  EXPECT_EQ(format_event_line(Event{.type = EVENT_PROGRESS,
                                    .current = 3,
                                    .total = 10,
                                    .input_bytes = 905,
                                    .output_bytes = 412,
                                    .file = "C:\\out\\beach.jpg"}),
            R"({"type":"progress","current":3,"total":10,"input_bytes":905,"output_bytes":412,)"
            R"("file":"C:\\out\\beach.jpg","code":null})");
  std::string code = "image.unreadable";
  // Only code is set here, so the four numbers and the file all come out as null rather than 0 or
  // an empty string.
  EXPECT_EQ(format_event_line(Event{.type = EVENT_ERROR, .code = code}),
            R"({"type":"error","current":null,"total":null,"input_bytes":null,"output_bytes":null,)"
            R"("file":null,"code":"image.unreadable"})");
  EXPECT_EQ(format_event_line(Event{.type = EVENT_COMPLETE, .current = 9, .total = 10}),
            R"({"type":"complete","current":9,"total":10,"input_bytes":null,"output_bytes":null,)"
            R"("file":null,"code":null})");
}

TEST(FormatEventLine, GrowsPastTheInitialBufferForLongPaths) {
  // The three lengths are the initial capacity, 1024 and 5000; every resulting line exceeds
  // EVENT_BUFFER_CAPACITY once the keys are added.
  for (std::size_t length : {EVENT_BUFFER_CAPACITY, std::size_t{1024}, std::size_t{5000}}) {
    std::string file(length, 'p');
    // 'p' and '/' need no escaping, so the expected line is a plain concatenation of the path.
    file.front() = '/';
    std::string line = format_event_line(Event{.type = EVENT_PROGRESS, .file = file});
    EXPECT_EQ(line,
              R"({"type":"progress","current":null,"total":null,"input_bytes":null,)"
              R"("output_bytes":null,"file":")" + file + R"(","code":null})");
  }
}

using testing::RecordingSink;

TEST(EmitEventTo, PrintsTheLineAndOneLineFeedToTheGivenSink) {
  RecordingSink sink;
  // Two emits to one sink must accumulate in call order, each line ended by exactly one line feed.
  emit_event_to(sink, Event{.type = EVENT_COMPLETE, .current = 0, .total = 2});
  const std::string code = "output.unwritable";
  emit_event_to(sink, Event{.type = EVENT_ERROR, .code = code});
  EXPECT_EQ(sink.bytes,
            R"({"type":"complete","current":0,"total":2,"input_bytes":null,"output_bytes":null,"file":null,"code":null})"
            "\n"
            R"({"type":"error","current":null,"total":null,"input_bytes":null,"output_bytes":null,"file":null,)"
            R"("code":"output.unwritable"})"
            "\n");
}

}  // namespace
}  // namespace vantel::request
