// The engine under an address-space limit that leaves room for fewer worker threads than it asks
// for: the batch must run on the threads that did start, or on the main thread alone, and end as
// usual instead of ending the run with a thread error.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

class ThreadStartFailureTest : public EngineTest {};

TEST_F(ThreadStartFailureTest, TheBatchCompletesOnTheThreadsThatCouldStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory needs far more address space than any such limit";
#endif
  constexpr std::size_t FILE_COUNT = 16;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < FILE_COUNT; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02zu.png", i);
    write_png(dir / name, solid_picture(40, 30, static_cast<std::uint8_t>(i * 15), 7, 200));
    files.push_back((dir / name).string());
  }
  const std::string request = request_json(files, R"({"quality":80,"format":"png"})");

  struct Case {
    std::uint64_t kibibytes;  // as `ulimit -v` takes it
    const char* what;
  };
  // Each worker reserves an 8 MiB stack: under the first limit only a few of the eight start,
  // under the second none does and the main thread converts every file. Both still leave room to
  // start the program and decode small files.
  for (const Case c : {Case{60000, "some workers"}, Case{20000, "no worker"}}) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir / ("out" + std::to_string(c.kibibytes));
    testing::ChildSpec spec = engine_spec(out.string(), EngineStart{}.with_threads(8));
    spec.limits = {{RLIMIT_AS, c.kibibytes * 1024}};
    testing::ChildProcess engine(spec);
    engine.send_input_and_close(request);
    const testing::ProgramRun run = engine.finish_within(std::chrono::seconds(60));

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    const auto lines = output_lines(run.standard_output);
    ASSERT_EQ(lines.size(), FILE_COUNT + 1);
    std::set<std::uint64_t> counts;
    std::set<std::string> written;
    for (std::size_t i = 0; i < FILE_COUNT; ++i) {
      const auto event = parse_event_line(lines[i]);
      ASSERT_TRUE(event) << lines[i];
      EXPECT_EQ(event->type, "progress");
      counts.insert(event->current.value_or(0));
      written.insert(event->file.value_or(""));
    }
    EXPECT_EQ(counts.size(), FILE_COUNT);
    EXPECT_EQ(*counts.begin(), 1u);
    EXPECT_EQ(*counts.rbegin(), FILE_COUNT);
    EXPECT_EQ(lines.back(), complete_line(FILE_COUNT, FILE_COUNT));
    for (std::size_t i = 0; i < FILE_COUNT; ++i) {
      const fs::path output = out / fs::path(files[i]).filename();
      EXPECT_EQ(written.count(output.string()), 1u) << output;
      const auto picture = decode_rgba8(output);
      ASSERT_TRUE(picture) << output;
      EXPECT_EQ(pixel_text(*picture, 39, 29), std::to_string(i * 15) + ",7,200,255") << output;
    }
  }
}

}  // namespace
}  // namespace vantel::e2e
