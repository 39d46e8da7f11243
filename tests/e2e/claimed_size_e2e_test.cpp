// Tiny files that claim huge pictures, through the built engine as input and as watermark: each
// is refused, and the process never holds much more memory than the decoding limit allows. The
// peak resident size comes from the system, as the child-process runner reports it.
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
    const testing::ProgramRun run = run_engine(
        (dir / "out").string(),
        request_json({paths[i]}, R"({"quality":80,"format":"png","resize":{"width":64,"height":64,"keepAspect":true}})"));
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
    const testing::ProgramRun run =
        run_engine((dir / "out").string(), request_json({(dir / "white.png").string()}, options));
    EXPECT_EQ(run.exit_status, 0);
    const auto written = decode_rgba8(dir / "out" / "white.png");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(pixel_text(*written, 21, 21), "255,255,255,255") << "no watermark drawn";
    EXPECT_LT(run.peak_rss_kib, PEAK_RSS_BOUND_KIB) << "peak " << run.peak_rss_kib / 1024 << " MiB";
  }
}

}  // namespace
}  // namespace vantel::e2e
