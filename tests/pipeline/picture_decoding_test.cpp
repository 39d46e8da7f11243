/*
 * These tests cover decode_picture_file. The decoder is chosen by the file name's extension, in
 * any letter case, and never by the bytes inside. The call fails for names without a known
 * extension, for missing paths and for directories, and reports the decoding memory limit by its
 * message. The file descriptor is closed in every outcome, which is measured by counting open
 * descriptors. The fixture gives each test its own temporary directory and copies stored fixtures
 * into it under chosen names.
 */
#include "pipeline/picture_decoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/codecs/decoder.h"

namespace vantel::pipeline {
namespace {

namespace fs = std::filesystem;
using image::PixelLayout;

class DecodePictureFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name combines the run's random seed with the test's name, so tests and runs do
    // not share it. remove_all first clears anything left from an earlier run.
    directory_ = fs::temp_directory_path() /
                 ("vantel_picture_decoding_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // A copy of a fixture under another name.
  fs::path copy_as(const std::string& fixture, const std::string& name) {
    const fs::path target = directory_ / name;
    // copy_file fails if the target already exists, so each name is used at most once per test.
    fs::copy_file(fs::path(VANTEL_FIXTURES_DIR) / fixture, target);
    return target;
  }

  fs::path directory_;
};

TEST_F(DecodePictureFile, DecodesEveryLibraryFormatByItsExtension) {
  struct Case {
    std::string fixture, name;
    PixelLayout layout;
  };
  // Each row pairs a stored file with the name it is decoded under. The name decides the decoder,
  // as when rgb.jpg is read as d.jfif, while the expected layout follows the fixture's content.
  const std::vector<Case> cases = {
      {"rgba16.png", "a.png", PixelLayout::rgba16},  {"animated.apng", "b.apng", PixelLayout::rgb8},
      {"rgb.jpg", "PHOTO.JPG", PixelLayout::rgb8},   {"gray.jpg", "c.jpeg", PixelLayout::gray8},
      {"rgb.jpg", "d.jfif", PixelLayout::rgb8},      {"palette.gif", "e.gif", PixelLayout::rgba8},
      {"rgba_lossless.webp", "f.webp", PixelLayout::rgba8}, {"rgb8.tif", "scan.TiFf", PixelLayout::rgb8},
      {"gray16.tif", "g.tif", PixelLayout::gray16},  {"rgba.tga", "h.tga", PixelLayout::rgba8},
      {"rgb.bmp", "i.bmp", PixelLayout::rgb8},       {"flat.hdr", "j.hdr", PixelLayout::rgb32f},
      {"rgba.exr", "k.exr", PixelLayout::rgba32f},   {"rgb.qoi", "l.qoi", PixelLayout::rgb8},
      {"own/own_binary.ppm", "m.ppm", PixelLayout::rgb8},   {"own/own_plain.pbm", "n.PBM", PixelLayout::gray8},
      {"own/own_binary.pgm", "o.pgm", PixelLayout::gray8},  {"own/own_rgba.pam", "p.pam", PixelLayout::rgba8},
      {"own/own_binary.ppm", "q.pnm", PixelLayout::rgb8},   {"own/own_rgba.ff", "r.ff", PixelLayout::rgba16},
      {"own/own_dxt5.dds", "s.dds", PixelLayout::rgba8},    {"own/own_png_entry.ico", "t.ico", PixelLayout::rgba8},
      {"own/own_bmp24.ico", "u.ICO", PixelLayout::rgba8},
  };
  for (const Case& c : cases) {
    auto picture = decode_picture_file(copy_as(c.fixture, c.name));
    ASSERT_TRUE(picture.has_value()) << c.name << ": " << picture.error().message;
    EXPECT_EQ(picture->layout, c.layout) << c.name;
    EXPECT_GT(picture->width, 0u) << c.name;
  }
}

TEST_F(DecodePictureFile, FailsWithoutADecoderForTheName) {
  // Valid PNG bytes every time: only the name decides.
  for (const std::string name : {"photo", "photo.", ".png", "x.avif", "x.jpg", "x.svg"}) {
    EXPECT_FALSE(decode_picture_file(copy_as("rgb8.png", name)).has_value()) << name;
  }
}

TEST_F(DecodePictureFile, FailsForMissingFilesAndDirectories) {
  EXPECT_FALSE(decode_picture_file(directory_ / "missing.png").has_value());
  // A directory fails even when its name carries a supported extension.
  fs::create_directory(directory_ / "folder.png");
  EXPECT_FALSE(decode_picture_file(directory_ / "folder.png").has_value());
}

TEST_F(DecodePictureFile, HugeHeaderFailsOnTheDecodingLimit) {
  auto result = decode_picture_file(copy_as("huge_claim.png", "huge.png"));
  ASSERT_FALSE(result.has_value());
  // The failure must carry this exact message, which is how callers tell the memory limit apart
  // from other decoding failures.
  EXPECT_EQ(result.error().message, "decoding memory limit exceeded");
}

std::size_t open_descriptor_count() {
  // This counts the entries of /proc/self/fd, so it only works where that directory exists. The
  // iterator's own descriptor is counted in every call alike, so differences between counts stay
  // exact.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_F(DecodePictureFile, ClosesTheFileWhateverTheOutcome) {
  const fs::path good = copy_as("rgb8.png", "good.png");
  // PNG bytes under a .jpg name are opened and then rejected by the decoder, while the name
  // without an extension fails before any decoder is chosen.
  const fs::path damaged = copy_as("rgb8.png", "damaged.jpg");
  const fs::path nameless = copy_as("rgb8.png", "nameless");
  const std::size_t before = open_descriptor_count();
  EXPECT_TRUE(decode_picture_file(good).has_value());
  EXPECT_FALSE(decode_picture_file(damaged).has_value());
  EXPECT_FALSE(decode_picture_file(nameless).has_value());
  EXPECT_EQ(open_descriptor_count(), before);

  // Opening alone holds exactly one descriptor. decode_image takes the opened file by move and
  // must release it even when decoding fails under a default budget.
  auto opened = image::codecs::open_image(nameless);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(open_descriptor_count(), before + 1);
  image::codecs::DecodeBudget budget;
  EXPECT_FALSE(image::codecs::decode_image(std::move(*opened), budget).has_value());
  EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
}  // namespace vantel::pipeline
