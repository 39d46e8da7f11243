// The order and shape of the event stream of a mixed batch, on pools of several sizes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

class EventStreamTest : public EngineTest {};

// Builds one 40-file batch once and runs it for each pool size, expecting the same stream shape
// each time.
TEST_F(EventStreamTest, MixedBatchKeepsTheStreamInvariantsOnEveryPoolSize) {
  // Failures at known positions, of both codes: missing inputs, an extension with no decoder, and
  // outputs blocked by a directory of the output's name.
  const std::map<std::size_t, std::string> failures{{0, "image.unreadable"},  {3, "output.unwritable"},
                                                    {7, "image.unreadable"},  {19, "image.unreadable"},
                                                    {20, "output.unwritable"}, {39, "image.unreadable"}};
  constexpr std::size_t FILE_COUNT = 40;
  std::vector<std::string> files;
  std::vector<std::string> blocked;
  for (std::size_t i = 0; i < FILE_COUNT; ++i) {
    const std::string stem = "img" + std::to_string(i);
    auto failure = failures.find(i);
    // Index 7 is the only unreadable input that exists on disk, as bytes under the .avif
    // extension; the other unreadable inputs get a -missing name and are never created.
    if (failure == failures.end()) {
      write_png(dir / (stem + ".png"), solid_picture(4, 3, std::uint8_t(i), 7, 9));
      files.push_back((dir / (stem + ".png")).string());
    } else if (failure->second == "output.unwritable") {
      write_png(dir / (stem + ".png"), solid_picture(4, 3, 1, 2, 3));
      files.push_back((dir / (stem + ".png")).string());
      // The input itself is valid; only its output name is recorded, so that a directory of that
      // name can be created before each run.
      blocked.push_back(stem + ".png");
    } else if (i == 7) {
      write_file(dir / (stem + ".avif"), "not decodable");
      files.push_back((dir / (stem + ".avif")).string());
    } else {
      files.push_back((dir / (stem + "-missing.png")).string());
    }
  }
  const std::string request = request_json(files, R"({"quality":80,"format":"png"})");
  // 40 files less 6 failures means 34 progress lines are expected.
  const std::size_t written = FILE_COUNT - failures.size();

  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE("VANTEL_THREADS=" + std::to_string(threads));
    // Each pool size gets its own output directory, so the blocking directories and outputs of one
    // run never meet another run.
    const fs::path output = dir / ("out" + std::to_string(threads));
    fs::create_directories(output);
    for (const std::string& name : blocked) fs::create_directory(output / name);

    const testing::ProgramRun run = run_engine(output.string(), request, EngineStart{}.with_threads(threads));
    EXPECT_EQ(run.standard_error, "Error: engine.failed\n");
    EXPECT_EQ(run.exit_status, 1);

    const auto lines = output_lines(run.standard_output);
    // 34 progress lines, 6 error lines and one complete line make 41 in all, and the checks below
    // expect every progress line before any error line.
    ASSERT_EQ(lines.size(), written + failures.size() + 1);
    std::set<std::uint64_t> currents;
    std::set<std::string> named_files;
    // Progress lines may arrive in any order across workers, so currents are gathered in a set: 34
    // distinct values running from 1 to 34 means each count appeared exactly once.
    for (std::size_t i = 0; i < written; ++i) {
      const auto event = parse_event_line(lines[i]);
      ASSERT_TRUE(event && event->type == "progress") << lines[i];
      EXPECT_EQ(event->total, FILE_COUNT);
      currents.insert(*event->current);
      named_files.insert(*event->file);
      // file is the full output path, here absolute, so its size on disk can be compared with
      // output_bytes directly.
      EXPECT_EQ(event->output_bytes, fs::file_size(*event->file));
      EXPECT_GT(*event->input_bytes, 0u);
    }
    EXPECT_EQ(currents.size(), written);
    EXPECT_EQ(*currents.begin(), 1u);
    EXPECT_EQ(*currents.rbegin(), written);
    EXPECT_EQ(named_files.size(), written);

    std::vector<std::string> error_lines(lines.begin() + written, lines.end() - 1);
    std::vector<std::string> expected_errors;
    // std::map iterates by position, so the error lines are expected in input order 0, 3, 7, 19,
    // 20, 39 whatever the pool size.
    for (const auto& [position, code] : failures) expected_errors.push_back(error_line(code));
    EXPECT_EQ(error_lines, expected_errors);
    EXPECT_EQ(lines.back(), complete_line(written, FILE_COUNT));
    // The blocking directories are expected to survive the run as directories.
    for (const std::string& name : blocked) EXPECT_TRUE(fs::is_directory(output / name));
  }
}

}  // namespace
}  // namespace vantel::e2e
