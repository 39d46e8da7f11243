// What one file's failure looks like from outside: its error line, the run's status, and what the
// failure leaves in the output directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

// What a case expects in the output directory afterwards: nothing at all, a zero-length file named
// output_name, or a decodable one.
enum class Left { nothing, empty_file, written_file };

struct FileCase {
  const char* name;
  // Called with the case's own directory, so it may create files there, including inside out,
  // before the run.
  std::function<std::string(const fs::path& dir)> make_input;  // returns the path for the request
  std::string options;
  std::string expected_code;  // empty: the file is written
  std::string output_name;    // the output file looked at in the output directory
  Left left;
};

class FileFailureTest : public EngineTest {
 protected:
  // One file through the whole engine; checks the lines and status that follow from `expected_code`
  // and what is left as `output_name` in the output directory.
  void check(const FileCase& c) {
    SCOPED_TRACE(c.name);
    // Each case gets a subdirectory named after it, so cases within one test share no outputs; the
    // name must therefore be usable as a directory name.
    const fs::path case_dir = dir / c.name;
    const fs::path output = case_dir / "out";
    fs::create_directories(output);
    // make_input runs after out exists, which is what lets the width 0 case seed out/a.png
    // beforehand.
    const std::string input = c.make_input(case_dir);
    const testing::ProgramRun run = run_engine(output.string(), request_json({input}, c.options));
    const auto lines = output_lines(run.standard_output);
    // One event line plus the complete line; both streams are printed on failure to show what came
    // instead.
    ASSERT_EQ(lines.size(), 2u) << run.standard_output << run.standard_error;
    if (c.expected_code.empty()) {
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.standard_error, "");
      const auto progress = parse_event_line(lines[0]);
      ASSERT_TRUE(progress && progress->type == "progress") << lines[0];
      // output_name must be the name the engine derives, for example flat.jpg from flat.hdr with
      // format jpg.
      EXPECT_EQ(progress->file, (output / c.output_name).string());
      EXPECT_EQ(lines[1], complete_line(1, 1));
    } else {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.standard_error, "Error: engine.failed\n");
      EXPECT_EQ(lines[0], error_line(c.expected_code));
      // complete_line(0, 1) means no file written out of one.
      EXPECT_EQ(lines[1], complete_line(0, 1));
    }
    const fs::path result = output / c.output_name;
    switch (c.left) {
      case Left::nothing:
        // The streamed path is evaluated only when the check fails, which is exactly when an entry
        // exists for the iterator to dereference.
        EXPECT_TRUE(fs::is_empty(output)) << "the output directory holds " << fs::directory_iterator(output)->path();
        break;
      case Left::empty_file:
        // The ASSERT returns from check, so file_size and the decode below never run on a missing
        // file.
        ASSERT_TRUE(fs::is_regular_file(result));
        EXPECT_EQ(fs::file_size(result), 0u);
        break;
      case Left::written_file:
        ASSERT_TRUE(fs::is_regular_file(result));
        EXPECT_TRUE(decode_rgba8(result).has_value());
        break;
    }
  }
};

// Defaults give a 3x2 picture; the lambda captures the name and size by value because check calls
// it later.
std::function<std::string(const fs::path&)> png_named(const std::string& name, std::uint32_t width = 3,
                                                      std::uint32_t height = 2) {
  return [=](const fs::path& case_dir) {
    write_png(case_dir / name, solid_picture(width, height, 200, 100, 50));
    return (case_dir / name).string();
  };
}

// Ignores the case directory and points straight into the fixtures directory, so nothing is
// written for the input.
std::function<std::string(const fs::path&)> fixture_input(const std::string& name) {
  return [=](const fs::path&) { return fixture(name).string(); };
}

// Only the format differs among these three strings, and it decides the output extension.
const std::string PNG = R"({"quality":80,"format":"png"})";
const std::string JPG = R"({"quality":80,"format":"jpg"})";
const std::string WEBP = R"({"quality":80,"format":"webp"})";

TEST_F(FileFailureTest, InputsThatCannotBeReadLeaveNothing) {
  // Each case is expected to fail before anything is written: a missing file, a directory, a name
  // without a usable extension, an extension with no decoder, or PNG bytes under a .jpg name.
  const std::vector<FileCase> cases{
      {"missing", [](const fs::path& d) { return (d / "nothere.png").string(); }, PNG, "image.unreadable", "", Left::nothing},
      {"directory", [](const fs::path& d) {
         fs::create_directory(d / "folder.png");
         return (d / "folder.png").string();
       }, PNG, "image.unreadable", "", Left::nothing},
      {"no extension", png_named("photo"), PNG, "image.unreadable", "", Left::nothing},
      {"empty extension", png_named("photo."), PNG, "image.unreadable", "", Left::nothing},
      {"only an extension", png_named(".png"), PNG, "image.unreadable", "", Left::nothing},
      {"avif", [](const fs::path& d) {
         write_file(d / "x.avif", "....ftypavif");
         return (d / "x.avif").string();
       }, PNG, "image.unreadable", "", Left::nothing},
      {"png bytes named jpg", png_named("x.jpg"), PNG, "image.unreadable", "", Left::nothing},
  };
  for (const FileCase& c : cases) check(c);
}

TEST_F(FileFailureTest, HeaderOverTheDecodeLimitFailsBeforeDecoding) {
  const auto started = std::chrono::steady_clock::now();
  check({"over the limit", fixture_input("huge_claim.png"), PNG, "image.unreadable", "", Left::nothing});
  // Decoding the claimed 512 MiB raster would take far longer than refusing the header.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(FileFailureTest, EncoderRefusalsLeaveAnEmptyFileAndOtherFormatsWrite) {
  // wide(w) makes a w x 1 PNG named wide.png, so only the width varies across these cases.
  const auto wide = [](std::uint32_t width) { return png_named("wide.png", width, 1); };
  // The limits expected differ by format: 16385 wide is refused as webp but written as jpg, and
  // 65536 wide is refused as jpg but written as png.
  const std::vector<FileCase> cases{
      {"width 0", [](const fs::path& d) {
         // Seeds out/a.png with other content, so the empty_file expectation checks that a refused
         // encode leaves zero bytes rather than the old ones.
         write_file(d / "out" / "a.png", "older content");
         write_png(d / "a.png", solid_picture(3, 2, 1, 2, 3));
         return (d / "a.png").string();
       }, R"({"quality":80,"format":"png","resize":{"width":0,"height":5,"keepAspect":false}})",
       "output.unwritable", "a.png", Left::empty_file},
      {"hdr as png", fixture_input("flat.hdr"), PNG, "output.unwritable", "flat.png", Left::empty_file},
      {"hdr as jpg", fixture_input("flat.hdr"), JPG, "", "flat.jpg", Left::written_file},
      {"hdr as webp", fixture_input("flat.hdr"), WEBP, "", "flat.webp", Left::written_file},
      {"exr as png", fixture_input("rgba.exr"), PNG, "output.unwritable", "rgba.png", Left::empty_file},
      {"exr as jpg", fixture_input("rgba.exr"), JPG, "", "rgba.jpg", Left::written_file},
      {"exr as webp", fixture_input("rgba.exr"), WEBP, "", "rgba.webp", Left::written_file},
      {"16385 wide as webp", wide(16385), WEBP, "output.unwritable", "wide.webp", Left::empty_file},
      {"16385 wide as jpg", wide(16385), JPG, "", "wide.jpg", Left::written_file},
      {"65536 wide as jpg", wide(65536), JPG, "output.unwritable", "wide.jpg", Left::empty_file},
      {"65536 wide as png", wide(65536), PNG, "", "wide.png", Left::written_file},
  };
  for (const FileCase& c : cases) check(c);
}

TEST_F(FileFailureTest, BlockingDirectoryKeepsItsContent) {
  // A directory with a file inside sits exactly where out/a.png would be written.
  fs::create_directories(dir / "out" / "a.png");
  write_file(dir / "out" / "a.png" / "inside.txt", "inside");
  write_png(dir / "a.png", solid_picture(3, 2, 1, 2, 3));
  const testing::ProgramRun run = run_engine((dir / "out").string(), request_json({(dir / "a.png").string()}, PNG));
  EXPECT_EQ(run.standard_output, error_line("output.unwritable") + "\n" + complete_line(0, 1) + "\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(fs::is_directory(dir / "out" / "a.png"));
  EXPECT_EQ(read_file(dir / "out" / "a.png" / "inside.txt"), "inside");
}

TEST_F(FileFailureTest, InputConvertedInPlaceIsReadWholeBeforeItIsReplaced) {
  // Noise does not compress, so the file spans several output buffers: a file truncated before it
  // was read would not decode to these pixels.
  image::Picture noise = image::Picture::allocate(96, 64, image::PixelLayout::rgb8);
  // The fixed seed 7 keeps the noise, and so the file size, the same on every run.
  std::mt19937 random(7);
  for (std::uint8_t& sample : noise.samples<std::uint8_t>()) sample = static_cast<std::uint8_t>(random());
  write_png(dir / "a.png", noise);
  const auto before = decode_rgba8(dir / "a.png");
  ASSERT_TRUE(before);
  // Stops the test, rather than letting it pass without meaning, if the PNG compresses below 16384
  // bytes.
  ASSERT_GT(fs::file_size(dir / "a.png"), 16384u);

  // The output directory is the input's own directory with format png, so the output name equals
  // the input name and the engine writes over its input.
  const testing::ProgramRun run = run_engine(dir.string(), request_json({(dir / "a.png").string()}, PNG));
  EXPECT_EQ(run.exit_status, 0) << run.standard_output << run.standard_error;
  const auto after = decode_rgba8(dir / "a.png");
  ASSERT_TRUE(after);
  // Comparing sizes first keeps the element-wise std::equal below from reading past the end of
  // before's samples.
  ASSERT_EQ(after->pixels.size(), before->pixels.size());
  EXPECT_TRUE(std::equal(after->samples<std::uint8_t>().begin(), after->samples<std::uint8_t>().end(),
                         before->samples<std::uint8_t>().begin()));
}

}  // namespace
}  // namespace vantel::e2e
