// Every outcome of a whole run: what reaches standard output and standard error, the exit status,
// and what exists on disk afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

using ::testing::ElementsAre;

// Options that pass every check, so the cases built from them fail only on what each changes.
const std::string PNG_OPTIONS = R"({"quality":80,"format":"png"})";

class RunOutcomeTest : public EngineTest {
 protected:
  // A small valid input at dir/NAME.
  std::string make_input(const std::string& name) {
    // A 3 x 2 solid picture, small enough to convert quickly and valid in every case that must get
    // past the input.
    write_png(dir / name, solid_picture(3, 2, 10, 200, 30));
    return (dir / name).string();
  }
};

// One request-level case: a label for SCOPED_TRACE, the exact bytes sent as standard input, and
// the whole standard error expected.
struct RequestFailure {
  const char* name;
  std::string input;
  std::string standard_error;
};

// Request-level failures: no event, the exact report, status 1, and the output directory (nor any
// of its missing parents) was not created.
TEST_F(RunOutcomeTest, RequestLevelFailuresPrintOneReportAndCreateNothing) {
  const std::string good = make_input("a.png");
  const std::vector<std::string> one{good};
  // One path over the 5000 that FiveThousandPathsAreAccepted shows are allowed.
  std::vector<std::string> too_many(5001, good);
  const std::string request = request_json(one, PNG_OPTIONS);
  // Written out by hand: the raw string keeps the JSON escape, so the format parses to "x", a line
  // feed, then "y", and the report indents that continued line by four spaces.
  const std::string format_with_line_feed = R"({"files":["a.png"],"options":{"quality":80,"format":"x\ny"}})";
  // 256 no longer fits the quality's u8, so it fails while parsing and gets a column rather than
  // engine.invalid_request.
  const std::string quality_256 = request_json(one, R"({"quality":256,"format":"png"})");
  // Requests that parse but break a rule get only this code, with no cause.
  const std::string invalid = "Error: engine.invalid_request\n";
  // Parse failures put the parser's own message, with its line and column, after this prefix.
  const std::string caused_by = "Error: engine.failed\n\nCaused by:\n    ";

  // Columns are 1-based. For the two requests run together, size() + 1 is the first character of
  // the second copy. For the line-feed format, rfind("y\"") + 2 is its closing quote. For 256,
  // find("256") + 3 is its last digit.
  std::vector<RequestFailure> cases{
      {"invalid UTF-8 inside a string", R"({"files":[")" + std::string("\xff\xfe") + R"(.png"],"options":{"quality":80,"format":"png"}})",
       "Error: stream did not contain valid UTF-8\n"},
      {"empty input", "", caused_by + "EOF while parsing a value at line 1 column 0\n"},
      {"white space only", "  \n ", caused_by + "EOF while parsing a value at line 2 column 1\n"},
      {"trailing characters", request + " \n x", caused_by + "trailing characters at line 2 column 2\n"},
      {"second request", request + request,
       caused_by + "trailing characters at line 1 column " + std::to_string(request.size() + 1) + "\n"},
      {"format naming a line feed", format_with_line_feed,
       caused_by + "unknown variant `x\n    y`, expected one of `jpg`, `png`, `webp` at line 1 column " +
           std::to_string(format_with_line_feed.rfind("y\"") + 2) + "\n"},
      {"quality 256", quality_256,
       caused_by + "invalid value: integer `256`, expected u8 at line 1 column " +
           std::to_string(quality_256.find("256") + 3) + "\n"},
      {"no path", request_json({}, PNG_OPTIONS), invalid},
      {"5001 paths", request_json(too_many, PNG_OPTIONS), invalid},
      {"no path and quality 0", request_json({}, R"({"quality":0,"format":"jpg"})"), invalid},
  };
  // 0 and 101 fit in a u8 and parse, so for every format they are refused only by the quality
  // bounds check.
  for (const char* format : {"jpg", "png", "webp"}) {
    for (int quality : {0, 101}) {
      cases.push_back({"quality out of bounds",
                       request_json(one, "{\"quality\":" + std::to_string(quality) + ",\"format\":\"" + format + "\"}"),
                       invalid});
    }
  }

  for (const RequestFailure& failure : cases) {
    SCOPED_TRACE(failure.name);
    // Two levels under a directory that does not exist, so creating it early would leave
    // dir/missing behind.
    const fs::path output = dir / "missing" / "out";
    const testing::ProgramRun run = run_engine(output.string(), failure.input);
    EXPECT_EQ(run.standard_error, failure.standard_error);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_FALSE(fs::exists(dir / "missing"));
  }
}

TEST_F(RunOutcomeTest, OutputDirectoryThatCannotBeCreatedEndsBeforeTheBatch) {
  const std::string request = request_json({make_input("a.png")}, PNG_OPTIONS);
  // A regular file where the output directory, or one of its parents, should be.
  write_file(dir / "plain", "not a directory");
  for (const fs::path& output : {dir / "plain", dir / "plain" / "sub"}) {
    SCOPED_TRACE(output);
    const testing::ProgramRun run = run_engine(output.string(), request);
    EXPECT_EQ(run.standard_error, "Error: output.unwritable\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.exit_status, 1);
    // The file that blocked the output must keep both its content and its kind.
    EXPECT_EQ(read_file(dir / "plain"), "not a directory");
    EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
  }
}

TEST_F(RunOutcomeTest, ExistingDirectoryIsUsedAndMissingParentsAreCreated) {
  const std::string request = request_json({make_input("a.png")}, R"({"quality":100,"format":"png"})");
  fs::create_directory(dir / "existing");
  // A file already in the output directory, to show it is left untouched.
  write_file(dir / "existing" / "keep.txt", "kept");
  for (const fs::path& output : {dir / "existing", dir / "x" / "y" / "z"}) {
    SCOPED_TRACE(output);
    const testing::ProgramRun run = run_engine(output.string(), request);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.exit_status, 0);
    const auto lines = output_lines(run.standard_output);
    // One progress event and one completion line for the single file.
    ASSERT_EQ(lines.size(), 2u);
    const auto progress = parse_event_line(lines[0]);
    ASSERT_TRUE(progress) << lines[0];
    // The event names the written file: the input's file name inside the output directory. Its
    // sizes must match both files on disk.
    EXPECT_EQ(progress->file, (output / "a.png").string());
    EXPECT_EQ(progress->output_bytes, fs::file_size(output / "a.png"));
    EXPECT_EQ(progress->input_bytes, fs::file_size(dir / "a.png"));
    EXPECT_EQ(lines[1], complete_line(1, 1));
  }
  EXPECT_EQ(read_file(dir / "existing" / "keep.txt"), "kept");
}

TEST_F(RunOutcomeTest, FailedFilesGiveErrorLinesInFileOrderAndEngineFailed) {
  // A directory named like an image: the path exists but cannot be read as a picture.
  fs::create_directory(dir / "folder.png");
  const std::vector<std::string> files{make_input("a.png"), (dir / "missing.png").string(), make_input("b.png"),
                                       (dir / "folder.png").string()};
  const testing::ProgramRun run = run_engine((dir / "out").string(), request_json(files, PNG_OPTIONS));
  EXPECT_EQ(run.standard_error, "Error: engine.failed\n");
  EXPECT_EQ(run.exit_status, 1);
  const auto lines = output_lines(run.standard_output);
  // Two progress lines, two error lines and the completion line.
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 0; i < 2; ++i) {
    const auto progress = parse_event_line(lines[i]);
    ASSERT_TRUE(progress && progress->type == "progress") << lines[i];
  }
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.end()),
              ElementsAre(error_line("image.unreadable"), error_line("image.unreadable"), complete_line(2, 4)));
  EXPECT_TRUE(fs::exists(dir / "out" / "a.png"));
  EXPECT_TRUE(fs::exists(dir / "out" / "b.png"));
}

TEST_F(RunOutcomeTest, FiveThousandPathsAreAccepted) {
  // All 5000 paths are missing, so every one gives an error line and nothing is written.
  const std::vector<std::string> files(5000, (dir / "missing.png").string());
  const testing::ProgramRun run = run_engine((dir / "out").string(), request_json(files, PNG_OPTIONS));
  EXPECT_EQ(run.standard_error, "Error: engine.failed\n");
  EXPECT_EQ(run.exit_status, 1);
  const auto lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), 5001u);
  for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(lines[i], error_line("image.unreadable")) << i;
  EXPECT_EQ(lines[5000], complete_line(0, 5000));
  // The output directory is still created even though no file reached it.
  EXPECT_TRUE(fs::is_directory(dir / "out"));
}

TEST_F(RunOutcomeTest, SamePathTwiceIsProcessedTwice) {
  const std::string input = make_input("a.png");
  const testing::ProgramRun run = run_engine((dir / "out").string(), request_json({input, input}, PNG_OPTIONS));
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.exit_status, 0);
  const auto lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), 3u);
  std::vector<std::uint64_t> currents;
  // Both events name the same output file, so the second conversion writes over the first.
  for (int i = 0; i < 2; ++i) {
    const auto progress = parse_event_line(lines[i]);
    ASSERT_TRUE(progress && progress->type == "progress") << lines[i];
    EXPECT_EQ(progress->file, (dir / "out" / "a.png").string());
    EXPECT_EQ(progress->total, 2u);
    currents.push_back(*progress->current);
  }
  // The two events may arrive in either order, but between them they carry counts 1 and 2.
  EXPECT_THAT(currents, ::testing::UnorderedElementsAre(1u, 2u));
  EXPECT_EQ(lines[2], complete_line(2, 2));
}

}  // namespace
}  // namespace vantel::e2e
