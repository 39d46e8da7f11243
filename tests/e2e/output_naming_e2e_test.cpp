// Output names through the whole engine: the rename rule's numbering and the `file` of progress
// lines, which joins the output directory exactly as the caller wrote it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

class OutputNamingEndToEndTest : public EngineTest {
 protected:
  // The `file` values of the progress lines of a run, in any order.
  static std::set<std::string> progress_files(const testing::ProgramRun& run) {
    // A set drops order and duplicates across workers; a line that is not a valid event fails the
    // test but is then skipped.
    std::set<std::string> files;
    for (const std::string& line : output_lines(run.standard_output)) {
      const auto event = parse_event_line(line);
      EXPECT_TRUE(event) << line;
      if (event && event->type == "progress") files.insert(*event->file);
    }
    return files;
  }
};

// Both the request paths and the output argument are relative, resolved inside dir because the
// engine is started there.
TEST_F(OutputNamingEndToEndTest, RenameNumbersFromStartAndAFailedFileLeavesAGap) {
  write_png(dir / "a.png", solid_picture(2, 2, 1, 2, 3));
  write_png(dir / "b.png", solid_picture(2, 2, 4, 5, 6));
  const std::string request = request_json(
      {"a.png", "missing.png", "b.png"}, R"({"quality":80,"format":"jpg","rename":{"prefix":"name","start":1}})");
  const testing::ProgramRun run = run_engine("out", request, EngineStart{}.in_directory(dir.string()));
  EXPECT_EQ(run.exit_status, 1);
  // start 1 numbers files by input position, so a.png is 1, missing.png would be 2 and b.png is 3,
  // zero-padded to three digits.
  EXPECT_THAT(progress_files(run), ::testing::ElementsAre("out/name_001.jpg", "out/name_003.jpg"));
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "name_001.jpg"));
  // The failed second file leaves its number unused rather than moving b.png down to 002.
  EXPECT_FALSE(fs::exists(dir / "out" / "name_002.jpg"));
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "name_003.jpg"));
}

TEST_F(OutputNamingEndToEndTest, ProgressFileKeepsTheOutputDirectoryAsGiven) {
  write_png(dir / "a.png", solid_picture(2, 2, 1, 2, 3));
  const std::string request = request_json({"a.png"}, R"({"quality":80,"format":"webp"})");
  // The output argument is expected back as written: ./ stays, a trailing slash is not doubled,
  // and an absolute path stays absolute.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"out", "out/a.webp"},
      {"./dot", "./dot/a.webp"},
      {"slash/", "slash/a.webp"},
      {"deep/er", "deep/er/a.webp"},
      {(dir / "absolute").string(), (dir / "absolute" / "a.webp").string()},
  };
  for (const auto& [output, file] : cases) {
    SCOPED_TRACE(output);
    const testing::ProgramRun run = run_engine(output, request, EngineStart{}.in_directory(dir.string()));
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_THAT(progress_files(run), ::testing::ElementsAre(file));
    // dir / file puts relative expected names under dir, while the absolute one replaces dir
    // entirely, as std::filesystem's operator/ does with an absolute right side.
    EXPECT_TRUE(fs::is_regular_file(dir / file));
  }
}

}  // namespace
}  // namespace vantel::e2e
