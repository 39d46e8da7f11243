// Work that every file must keep within bounds, through the built engine: tiny files whose
// pictures are one very long row or column (tests/fixtures/bombs), as input and as watermark,
// convert or fail within the memory that the decoding limit allows and well inside a deadline;
// and an output over the file-size limit fails that file alone.
#include <sys/resource.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "e2e/engine_harness.h"
#include "support/random_picture.h"

namespace vantel::e2e {
namespace {

// The decoding limit is 512 MiB; the work after decoding may add a little, never a multiple.
// AddressSanitizer keeps an eighth of the memory the program touches as its shadow, which the
// system counts as the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr long PEAK_RSS_BOUND_KIB = 600 * 1024 * 9 / 8;
#else
constexpr long PEAK_RSS_BOUND_KIB = 600 * 1024;
#endif
// Only to catch a hang or work that grows with a claimed size: each run takes seconds at most.
constexpr auto DEADLINE = std::chrono::seconds(30);

testing::ProgramRun run_within_deadline(const fs::path& dir, const std::string& request,
                                        std::vector<testing::ResourceLimit> limits = {}) {
  testing::ChildSpec spec = engine_spec((dir / "out").string());
  spec.limits = std::move(limits);
  testing::ChildProcess child(spec);
  child.send_input_and_close(request);
  return child.finish_within(DEADLINE);
}

struct BombCase {
  const char* file;
  // Whether the file converts when fitted into 64 x 64 (to 64 x 1, or 1 x 64), or fails as
  // unreadable because its resize's work memory and raster together pass the decoding limit.
  bool converts;
};

// The last three rasters alone take all but a few bytes of the limit.
const BombCase BOMBS[] = {
    {"row_7000000.hdr", true},   {"rows_16384007x4.bmp", true},    {"row_44739242.hdr", false},
    {"row_178956970.bmp", false}, {"column_178956970.bmp", false},
};

class BoundedWorkTest : public EngineTest {};

TEST_F(BoundedWorkTest, VeryWideAndTallPicturesAsInputStayWithinMemoryAndTime) {
  for (const BombCase& bomb : BOMBS) {
    SCOPED_TRACE(bomb.file);
    const std::string input = fixture(std::string("bombs/") + bomb.file).string();
    const testing::ProgramRun run = run_within_deadline(
        dir, request_json({input}, R"({"quality":80,"format":"jpg","resize":{"width":64,"height":64,"keepAspect":true}})"));
    ASSERT_FALSE(run.timed_out);
    EXPECT_LT(run.peak_rss_kib, PEAK_RSS_BOUND_KIB) << "peak " << run.peak_rss_kib / 1024 << " MiB";
    const std::vector<std::string> lines = output_lines(run.standard_output);
    ASSERT_EQ(lines.size(), 2u) << run.standard_output;
    const auto first = parse_event_line(lines[0]);
    ASSERT_TRUE(first.has_value()) << lines[0];
    if (bomb.converts) {
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(first->type, "progress");
      const auto written = decode_rgba8(dir / "out" / (fs::path(bomb.file).stem().string() + ".jpg"));
      ASSERT_TRUE(written.has_value());
      EXPECT_EQ(written->width, 64u);
      EXPECT_EQ(written->height, 1u);
    } else {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(lines[0], error_line("image.unreadable"));
    }
    EXPECT_EQ(lines[1], complete_line(bomb.converts ? 1 : 0, 1));
  }
}

TEST_F(BoundedWorkTest, VeryWideAndTallPicturesAsWatermarkStayWithinMemoryAndTime) {
  write_png(dir / "white.png", solid_picture(400, 300, 255, 255, 255));
  for (const BombCase& bomb : BOMBS) {
    SCOPED_TRACE(bomb.file);
    const std::string mark = fixture(std::string("bombs/") + bomb.file).string();
    const std::string options = R"({"quality":80,"format":"png","watermark":{"type":"image","value":)" +
                                json_string(mark) + R"(,"opacity":1,"position":"top-left"}})";
    const testing::ProgramRun run = run_within_deadline(dir, request_json({(dir / "white.png").string()}, options));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_LT(run.peak_rss_kib, PEAK_RSS_BOUND_KIB) << "peak " << run.peak_rss_kib / 1024 << " MiB";
    const auto written = decode_rgba8(dir / "out" / "white.png");
    ASSERT_TRUE(written.has_value());
    // The watermark that converts is a 60 x 1 strip of its one colour at the margin; the others
    // leave the picture as it was.
    EXPECT_EQ(pixel_text(*written, 20, 20) != "255,255,255,255", bomb.converts) << pixel_text(*written, 20, 20);
    EXPECT_EQ(pixel_text(*written, 20, 21), "255,255,255,255");
  }
}

// Under a file-size limit (ulimit -f), one output too large for it fails as unwritable while the
// batch goes on: every other file is written and reported, the big one gets its error line, and
// the complete line comes last.
TEST_F(BoundedWorkTest, AnOutputOverTheFileSizeLimitFailsOnlyItsOwnFile) {
  std::mt19937 rng(153);
  // Random samples do not compress: about 750 KB of PNG, over the 200 KiB limit.
  write_png(dir / "big.png", testing::random_picture(500, 500, image::PixelLayout::rgb8, rng));
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    const fs::path small = dir / ("small" + std::to_string(i) + ".png");
    write_png(small, solid_picture(16, 16, 10, 20, 30));
    files.push_back(small.string());
  }
  files.insert(files.begin() + 1, (dir / "big.png").string());
  const testing::ProgramRun run = run_within_deadline(dir, request_json(files, R"({"quality":80,"format":"png"})"),
                                                      {{RLIMIT_FSIZE, 200 * 1024}});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1);
  const std::vector<std::string> lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), 5u) << run.standard_output;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto event = parse_event_line(lines[i]);
    ASSERT_TRUE(event.has_value()) << lines[i];
    EXPECT_EQ(event->type, "progress");
    EXPECT_NE(event->file->find("small"), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines[3], error_line("output.unwritable"));
  EXPECT_EQ(lines[4], complete_line(3, 4));
}

}  // namespace
}  // namespace vantel::e2e
