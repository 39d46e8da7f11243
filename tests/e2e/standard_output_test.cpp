// The engine against a standard output that goes away: a reader that leaves mid-batch, and no
// standard output at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

using ::testing::HasSubstr;

class StandardOutputTest : public EngineTest {
 protected:
  // `count` copies of one tiny input, renamed so that every copy has its own output file.
  std::string renamed_copies(std::size_t count) {
    write_png(dir / "a.png", solid_picture(2, 2, 9, 8, 7));
    const std::vector<std::string> files(count, (dir / "a.png").string());
    return request_json(files, R"({"quality":80,"format":"png","rename":{"prefix":"copy","start":0}})");
  }
};

TEST_F(StandardOutputTest, ReaderLeavingMidBatchEndsTheRunWithStatus101) {
  // Far more lines than a pipe buffers, so the engine is still printing when the reader leaves.
  const std::string request = renamed_copies(3000);
  testing::ChildProcess engine(engine_spec((dir / "out").string(), EngineStart{}.with_threads(4)));
  engine.send_input_and_close(request);
  const auto first = engine.read_output_line();
  ASSERT_TRUE(first);
  engine.close_output();
  const testing::ProgramRun run = engine.finish();

  EXPECT_EQ(run.exit_status, 101);
  EXPECT_THAT(run.standard_error, HasSubstr("failed printing to stdout: Broken pipe (os error 32)"));
  EXPECT_THAT(run.standard_error, ::testing::Not(HasSubstr("Error: ")));
  for (const std::string& line : output_lines(run.standard_output)) {
    const auto event = parse_event_line(line);
    ASSERT_TRUE(event) << line;
    EXPECT_EQ(event->type, "progress");
  }
  const auto progress = parse_event_line(*first);
  ASSERT_TRUE(progress);
  const auto finished = decode_rgba8(*progress->file);
  ASSERT_TRUE(finished) << "a file reported written is gone or damaged: " << *progress->file;
  EXPECT_EQ(pixel_text(*finished, 1, 1), "9,8,7,255");
}

TEST_F(StandardOutputTest, ClosedStandardOutputDropsTheLinesAndTheFilesStayIntact) {
  const testing::ProgramRun run =
      run_engine((dir / "out").string(), renamed_copies(20), EngineStart{}.with_output(testing::StandardOutput::closed));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  for (int i = 0; i < 20; ++i) {
    const std::string name = "copy_" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".png";
    SCOPED_TRACE(name);
    // Nothing meant for standard output may have landed in a file opened in its place.
    const auto picture = decode_rgba8(dir / "out" / name);
    ASSERT_TRUE(picture);
    EXPECT_EQ(pixel_text(*picture, 0, 0), "9,8,7,255");
    EXPECT_EQ(read_file(dir / "out" / name).find("\"type\""), std::string::npos);
  }
}

}  // namespace
}  // namespace vantel::e2e
