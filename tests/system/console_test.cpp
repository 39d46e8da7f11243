#include "system/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "system/fatal_error.h"

namespace vantel::system {
namespace {

// Records every write; each scripted answer is used once, in order, then writes succeed whole.
// An answer is an errno (negative script value) or a cap on how many bytes the write takes.
class ScriptedSink final : public OutputSink {
 public:
  std::deque<long> script;
  std::vector<std::string> writes;  // what the system accepted, one entry per successful write

  std::expected<std::size_t, vantel::system::OsError> write_some(const char* data, std::size_t size) override {
    std::size_t taken = size;
    if (!script.empty()) {
      long answer = script.front();
      script.pop_front();
      if (answer < 0) return std::unexpected(OsError{static_cast<int>(-answer)});
      taken = std::min(size, static_cast<std::size_t>(answer));
    }
    if (taken > 0) writes.emplace_back(data, taken);
    return taken;
  }

  std::string all() const {
    std::string joined;
    for (const auto& write : writes) joined += write;
    return joined;
  }
};

TEST(PrintLine, WritesALineOfUpTo1024BytesInOneWrite) {
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{200}, LINE_WRITE_LIMIT - 1}) {
    ScriptedSink sink;
    std::string text(length, 'a');
    print_line_to(sink, text);
    ASSERT_EQ(sink.writes.size(), 1u) << length;
    EXPECT_EQ(sink.writes[0], text + "\n");
  }
}

TEST(PrintLine, WritesTheLineFeedSeparatelyAfterALongerLine) {
  for (std::size_t length : {LINE_WRITE_LIMIT, std::size_t{5000}}) {
    ScriptedSink sink;
    std::string text(length, 'b');
    print_line_to(sink, text);
    ASSERT_EQ(sink.writes.size(), 2u) << length;
    EXPECT_EQ(sink.writes[0], text);
    EXPECT_EQ(sink.writes[1], "\n");
  }
}

TEST(PrintLine, CompletesShortWritesAndRetriesInterruptedOnes) {
  ScriptedSink sink;
  sink.script = {-EINTR, 3, -EINTR, 1, 2};
  print_line_to(sink, "{\"type\":\"complete\"}");
  EXPECT_EQ(sink.all(), "{\"type\":\"complete\"}\n");
  EXPECT_EQ(sink.writes.size(), 4u);

  ScriptedSink long_sink;
  long_sink.script = {700, -EINTR, 500};
  std::string text(2000, 'c');
  print_line_to(long_sink, text);
  EXPECT_EQ(long_sink.all(), text + "\n");
}

TEST(PrintLine, AFailedWriteThrowsTheFatalErrorWithTheSystemText) {
  struct Case {
    long error;
    std::string message;
  };
  const Case cases[] = {
      {EPIPE, "failed printing to stdout: Broken pipe (os error 32)"},
      {ENOSPC, "failed printing to stdout: No space left on device (os error 28)"},
      {EIO, "failed printing to stdout: Input/output error (os error 5)"},
  };
  for (const auto& c : cases) {
    ScriptedSink sink;
    sink.script = {10, -c.error};
    try {
      print_line_to(sink, std::string(50, 'd'));
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const FatalError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(PrintLine, AWriteThatTakesNothingIsAFailureNotALoop) {
  ScriptedSink sink;
  sink.script = {0};
  EXPECT_THROW(print_line_to(sink, "x"), FatalError);
}

TEST(PrintLine, DropsTheLineSilentlyWithoutAUsableDescriptor) {
  ScriptedSink sink;
  sink.script = {-EBADF};
  print_line_to(sink, "short");
  EXPECT_TRUE(sink.writes.empty());

  // The line feed of a long line is dropped with its text, not printed on its own.
  ScriptedSink long_sink;
  long_sink.script = {-EBADF};
  print_line_to(long_sink, std::string(3000, 'e'));
  EXPECT_TRUE(long_sink.writes.empty());
}

TEST(PrintLine, ReleasesTheLockWhenAWriteFails) {
  ScriptedSink sink;
  sink.script = {-EPIPE};
  EXPECT_THROW(print_line_to(sink, "first"), FatalError);
  print_line_to(sink, "second");  // would deadlock if the failure had kept the lock
  EXPECT_EQ(sink.all(), "second\n");
}

}  // namespace
}  // namespace vantel::system
