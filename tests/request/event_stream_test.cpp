// The event stream as a caller sees it: real processes writing event lines into real pipes.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>

#include "support/event_line_reader.h"
#include "support/program_run.h"

namespace vantel::request {
namespace {

using vantel::testing::EventLineReader;
using vantel::testing::run_program;
using vantel::testing::StandardOutput;
using vantel::testing::test_program_path;

// Resolved once during static initialisation; each test runs this one helper program with
// different arguments.
const std::string EMIT_EVENTS = test_program_path("emit_events");

// Splits on '\n' and adds no empty trailing entry. A last fragment without a line feed is kept
// with a marker appended, so a cut final line fails the exact checks instead of vanishing. For
// example, "a\nb" gives {"a", "b<no line feed>"}, and "" gives an empty vector.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(EventStream, LinesFromManyThreadsArriveWholeAndNeverInterleave) {
  constexpr std::uint64_t COUNT = 3000;
  // 3000 lines from 8 threads; with filler lengths of (i * 397) % 2500, most lines are long, so
  // any splice between writers would show.
  auto run = run_program(EMIT_EVENTS, {"concurrent", std::to_string(COUNT), "8"});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");

  // Each line carries its own length check: the file holds as many x as output_bytes says.
  auto lines = split_lines(run.standard_output);
  ASSERT_EQ(lines.size(), COUNT);
  std::set<std::uint64_t> seen;
  std::size_t longer_than_a_write = 0;
  for (const auto& line : lines) {
    EventLineReader reader(line);
    std::optional<std::uint64_t> current, output_bytes, file_number;
    std::size_t filler = 0;
    // The chain stops at the first mismatch. The comma expression counts the filler with
    // run_of('x') and then requires the closing literal, so a line that is split, merged or
    // spliced fails as a whole.
    bool whole = reader.literal(R"({"type":"progress","current":)") && (current = reader.number()) &&
                 reader.literal(R"(,"total":3000,"input_bytes":0,"output_bytes":)") &&
                 (output_bytes = reader.number()) && reader.literal(R"(,"file":"/out/)") &&
                 (file_number = reader.number()) && reader.literal("-") &&
                 ((filler = reader.run_of('x')), reader.literal(R"(","code":null})")) && reader.at_end();
    ASSERT_TRUE(whole) << line.substr(0, 200);
    // current and the number in the path come from the same index, so a mismatch means parts of
    // two lines were joined.
    EXPECT_EQ(*current, *file_number);
    EXPECT_EQ(*output_bytes, filler);
    EXPECT_TRUE(seen.insert(*current).second) << "twice: " << *current;
    if (line.size() >= 1024) ++longer_than_a_write;
  }
  EXPECT_EQ(seen.size(), COUNT);
  // More than half the lines must reach 1024 bytes, which proves the run really exercised long
  // writes.
  EXPECT_GT(longer_than_a_write, COUNT / 2);
}

TEST(EventStream, AClosedReaderEndsTheRunWith101AndTheWriteError) {
  // closed_reader hands the program a pipe whose read end is closed, so its first write fails with
  // a broken pipe. That failure must produce exit status 101 and exactly this one report.
  auto run = run_program(EMIT_EVENTS, {"lines", "10"}, StandardOutput::closed_reader);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.standard_error,
            "fatal error in thread 'main': failed printing to stdout: Broken pipe (os error 32)\n");
}

TEST(EventStream, AClosedReaderStopsAPoolOfWritersToo) {
  auto run = run_program(EMIT_EVENTS, {"concurrent", "200", "4"}, StandardOutput::closed_reader);
  EXPECT_EQ(run.exit_status, 101);
  // The first failure is rethrown on the main thread, later ones are reported where they happen;
  // every report is the same message from a pool thread.
  auto reports = split_lines(run.standard_error);
  // At least one report is required. Their number depends on how many pool threads reach a write
  // before the run stops, so only their text is checked.
  ASSERT_FALSE(reports.empty());
  for (const auto& report : reports) {
    EXPECT_EQ(report, "fatal error in thread 'worker': failed printing to stdout: Broken pipe (os error 32)");
  }
}

TEST(EventStream, WithoutStandardOutputLinesAreDroppedSilently) {
  // With standard output closed outright, not merely unread, writes are dropped and the run still
  // ends with status 0.
  auto run = run_program(EMIT_EVENTS, {"lines", "10"}, StandardOutput::closed);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
}

}  // namespace
}  // namespace vantel::request
