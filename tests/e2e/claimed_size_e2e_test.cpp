// Tiny files that claim huge pictures, through the built engine as input and as watermark: each
// is refused, and the process never holds much more memory than the decoding limit allows. The
// peak resident size comes from the system (wait4's resource usage of the child).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "e2e/engine_harness.h"
#include "image/codecs/claimed_size_files.h"

namespace vantel::e2e {
namespace {

using image::codecs::testing::ClaimedSizeFile;
using image::codecs::testing::hostile_files;

// The decoding limit is 512 MiB; what a refused file may cost beyond the engine's own needs
// stays well below it.
constexpr long PEAK_RSS_BOUND_KIB = 600 * 1024;

struct MeasuredRun {
  int exit_status = -1;
  std::string standard_output;
  long peak_rss_kib = 0;
};

// Runs the engine with `request` on standard input and reaps it with wait4, which reports the
// child's own peak resident size.
MeasuredRun run_measured(const fs::path& dir, const std::string& request) {
  write_file(dir / "request.json", request);
  const testing::ChildSpec spec = engine_spec((dir / "out").string());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (dir / "request.json").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> texts{spec.program};
  texts.insert(texts.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv, envp;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = spec.environment;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  MeasuredRun run;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << spec.program;
    return run;
  }
  int status = 0;
  rusage usage{};
  pid_t reaped;
  do {
    reaped = wait4(pid, &status, 0, &usage);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.peak_rss_kib = usage.ru_maxrss;
  run.standard_output = read_file(dir / "stdout.txt");
  return run;
}

class ClaimedSizeEndToEndTest : public EngineTest {};

TEST_F(ClaimedSizeEndToEndTest, EveryFormatRefusesAsInputWithinTheMemoryBound) {
  const std::vector<ClaimedSizeFile> files = hostile_files();
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path path = dir / ("claim" + std::to_string(i) + "." + files[i].extension);
    write_file(path, std::string(files[i].bytes.begin(), files[i].bytes.end()));
    paths.push_back(path.string());
  }
  // One engine run per file, so that each peak belongs to one file alone.
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    // With a resize, so that the decoders that hand over rows feed them to the resampler.
    const MeasuredRun run = run_measured(
        dir, request_json({paths[i]}, R"({"quality":80,"format":"png","resize":{"width":64,"height":64,"keepAspect":true}})"));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, error_line("image.unreadable") + "\n" + complete_line(0, 1) + "\n");
    EXPECT_LT(run.peak_rss_kib, PEAK_RSS_BOUND_KIB) << "peak " << run.peak_rss_kib / 1024 << " MiB";
  }
}

TEST_F(ClaimedSizeEndToEndTest, EveryFormatAsWatermarkLeavesThePictureUnmarkedWithinTheMemoryBound) {
  write_png(dir / "white.png", solid_picture(40, 30, 255, 255, 255));
  for (const ClaimedSizeFile& file : hostile_files()) {
    SCOPED_TRACE(file.name);
    const fs::path mark = dir / ("mark." + file.extension);
    write_file(mark, std::string(file.bytes.begin(), file.bytes.end()));
    const std::string options = R"({"quality":80,"format":"png","watermark":{"type":"image","value":)" +
                                json_string(mark.string()) + R"(,"opacity":1,"position":"top-left"}})";
    const MeasuredRun run = run_measured(dir, request_json({(dir / "white.png").string()}, options));
    EXPECT_EQ(run.exit_status, 0);
    const auto written = decode_rgba8(dir / "out" / "white.png");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(pixel_text(*written, 21, 21), "255,255,255,255") << "no watermark drawn";
    EXPECT_LT(run.peak_rss_kib, PEAK_RSS_BOUND_KIB) << "peak " << run.peak_rss_kib / 1024 << " MiB";
  }
}

}  // namespace
}  // namespace vantel::e2e
