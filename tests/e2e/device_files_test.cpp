// Device files among the paths a batch reads. /dev/zero never ends, so a decoder that read it
// looking for a line feed or a blank line would hold its worker for ever, and one that reads its
// file into memory would fill the decoding limit with zeros; devices are refused when they are
// opened, under every extension that names a decoder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

// Every extension that names a decoder, avif (which always fails) included.
const std::vector<std::string> EXTENSIONS = {"png", "apng", "jpg", "jpeg", "jfif", "gif", "webp", "tif",
                                             "tiff", "tga",  "dds", "bmp",  "ico",  "hdr", "exr",  "pbm",
                                             "pam", "ppm",  "pgm", "pnm",  "ff",   "qoi", "avif"};

// Only a hung batch comes near this; a good one takes milliseconds.
constexpr auto DEADLINE = std::chrono::seconds(30);

class DeviceFilesTest : public EngineTest {
 protected:
  // Runs a batch of `files` with `options`, writing to `output`, and kills it at the deadline.
  testing::ProgramRun run_with_deadline(const std::vector<std::string>& files, const std::string& options,
                                        const fs::path& output) {
    testing::ChildProcess engine(engine_spec(output.string()));
    engine.send_input_and_close(request_json(files, options));
    testing::ProgramRun run = engine.finish_within(DEADLINE);
    EXPECT_FALSE(run.timed_out) << "the batch was still running after " << DEADLINE.count() << " s";
    return run;
  }

  // A name under `dir` with `extension` that links to `device`.
  fs::path link_to(const std::string& device, const std::string& stem, const std::string& extension) {
    const fs::path link = dir / (stem + "." + extension);
    fs::create_symlink(device, link);
    return link;
  }
};

TEST_F(DeviceFilesTest, DevicesAsInputsAreUnreadableUnderEveryExtension) {
  std::vector<std::string> files;
  for (const std::string& extension : EXTENSIONS) files.push_back(link_to("/dev/zero", "zero", extension).string());
  // One that ends at once, and a name that links to the device through another link.
  files.push_back(link_to("/dev/null", "null", "png").string());
  fs::create_symlink(dir / "zero.hdr", dir / "again.hdr");
  files.push_back((dir / "again.hdr").string());

  const testing::ProgramRun run = run_with_deadline(files, R"({"quality":80,"format":"png"})", dir / "out");

  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  const std::vector<std::string> lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), files.size() + 1) << run.standard_output;
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(lines[i], error_line("image.unreadable")) << i;
  EXPECT_EQ(lines.back(), complete_line(0, files.size()));
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(DeviceFilesTest, ADeviceAsTheWatermarkDrawsNothing) {
  const std::string input = fixture("rgb8.png").string();
  const testing::ProgramRun plain = run_with_deadline({input}, R"({"quality":80,"format":"png"})", dir / "plain");
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  const std::string expected = read_file(dir / "plain" / "rgb8.png");
  ASSERT_FALSE(expected.empty());

  for (const std::string& extension : EXTENSIONS) {
    SCOPED_TRACE(extension);
    const fs::path mark = link_to("/dev/zero", "mark", extension);
    const fs::path output = dir / ("out_" + extension);
    const std::string options = R"({"quality":80,"format":"png","watermark":{"type":"image","value":)" +
                                json_string(mark.string()) + R"(,"opacity":1,"position":"top-left"}})";
    const testing::ProgramRun run = run_with_deadline({input}, options, output);

    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    const std::vector<std::string> lines = output_lines(run.standard_output);
    ASSERT_EQ(lines.size(), 2u) << run.standard_output;
    EXPECT_EQ(lines.back(), complete_line(1, 1));
    EXPECT_TRUE(read_file(output / "rgb8.png") == expected) << "the output differs from the one without a watermark";
  }
}

}  // namespace
}  // namespace vantel::e2e
