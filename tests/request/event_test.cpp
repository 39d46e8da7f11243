#include "request/event.h"

#include <gtest/gtest.h>

namespace vantel::request {
namespace {

TEST(FormatEventLine, WritesTheThreeKindsOfLine) {
  EXPECT_EQ(format_event_line(Event{.type = EVENT_PROGRESS,
                                    .current = 3,
                                    .total = 10,
                                    .input_bytes = 905,
                                    .output_bytes = 412,
                                    .file = "/out/beach.jpg"}),
            R"({"type":"progress","current":3,"total":10,"input_bytes":905,"output_bytes":412,)"
            R"("file":"/out/beach.jpg","code":null})");
  std::string code = "image.unreadable";
  EXPECT_EQ(format_event_line(Event{.type = EVENT_ERROR, .code = code}),
            R"({"type":"error","current":null,"total":null,"input_bytes":null,"output_bytes":null,)"
            R"("file":null,"code":"image.unreadable"})");
  EXPECT_EQ(format_event_line(Event{.type = EVENT_COMPLETE, .current = 9, .total = 10}),
            R"({"type":"complete","current":9,"total":10,"input_bytes":null,"output_bytes":null,)"
            R"("file":null,"code":null})");
}

TEST(FormatEventLine, DoublesBackslashesAndKeepsUtf8InTheFile) {
  auto file_of = [](std::string file) {
    std::string line = format_event_line(Event{.type = EVENT_PROGRESS,
                                               .current = 1,
                                               .total = 1,
                                               .input_bytes = 0,
                                               .output_bytes = 0,
                                               .file = std::move(file)});
    auto start = line.find(R"("file":)") + 7;
    return line.substr(start, line.find(R"(,"code":)") - start);
  };
  EXPECT_EQ(file_of("C:\\out\\beach.jpg"), R"("C:\\out\\beach.jpg")");
  EXPECT_EQ(file_of("/out/caf\xc3\xa9_\xef\xbf\xbd.png"), "\"/out/caf\xc3\xa9_\xef\xbf\xbd.png\"");
  EXPECT_EQ(file_of("/out/tab\there.jpg"), R"("/out/tab\there.jpg")");
}

TEST(FormatEventLine, GrowsPastTheInitialBufferForLongPaths) {
  for (std::size_t length : {EVENT_BUFFER_CAPACITY, std::size_t{1024}, std::size_t{5000}}) {
    std::string file(length, 'p');
    file.front() = '/';
    std::string line = format_event_line(Event{.type = EVENT_PROGRESS, .file = file});
    EXPECT_EQ(line,
              R"({"type":"progress","current":null,"total":null,"input_bytes":null,)"
              R"("output_bytes":null,"file":")" + file + R"(","code":null})");
  }
}

}  // namespace
}  // namespace vantel::request
