#include "image/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "image/codecs/encoder_test_support.h"
#include "image/codecs/jpeg_encoder.h"

namespace vantel::image {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantel_output_file_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write_file(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path dir_;
};

std::vector<std::uint8_t> numbered_bytes(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST_F(OutputFileTest, SmallWritesWaitInTheBufferAndLargeOnesGoStraightThrough) {
  const fs::path path = dir_ / "out.bin";
  auto file = create_output_file(path);
  ASSERT_TRUE(file.has_value());
  std::vector<std::uint8_t> expected;
  auto put = [&](const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(file->write(bytes).has_value());
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  };

  // Exactly one buffer's worth into an empty buffer is written at once.
  put(numbered_bytes(OUTPUT_BUFFER_SIZE, 0));
  EXPECT_EQ(fs::file_size(path), OUTPUT_BUFFER_SIZE);
  // Many small writes collect until one does not fit into the free room.
  for (int i = 0; i < 100; ++i) put(numbered_bytes(81, std::uint8_t(i)));  // 8100 bytes
  EXPECT_EQ(fs::file_size(path), OUTPUT_BUFFER_SIZE);
  put(numbered_bytes(92, 1));  // fills the buffer exactly: still held
  EXPECT_EQ(fs::file_size(path), OUTPUT_BUFFER_SIZE);
  put(numbered_bytes(1, 2));  // no room left: the full buffer goes out first
  EXPECT_EQ(fs::file_size(path), 2 * OUTPUT_BUFFER_SIZE);
  // A large write behind a partly filled buffer: the buffer goes first, then the write itself.
  put(numbered_bytes(3 * OUTPUT_BUFFER_SIZE + 5, 3));
  EXPECT_EQ(fs::file_size(path), expected.size());
  put(numbered_bytes(10, 4));

  ASSERT_TRUE(file->close().has_value());
  EXPECT_EQ(read_file(path), expected);
}

TEST_F(OutputFileTest, CreatesReadableAndWritableFilesUnderTheUmask) {
  const mode_t umask_now = ::umask(022);
  auto file = create_output_file(dir_ / "new.webp");
  ::umask(umask_now);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(fs::status(dir_ / "new.webp").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(OutputFileTest, TruncatesAnExistingFile) {
  const fs::path path = dir_ / "out.png";
  write_file(path, "an older and much longer content");
  auto file = create_output_file(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(fs::file_size(path), 0u);
  ASSERT_TRUE(file->write(numbered_bytes(3, 7)).has_value());
  ASSERT_TRUE(file->close().has_value());
  EXPECT_EQ(read_file(path), numbered_bytes(3, 7));
}

TEST_F(OutputFileTest, DestructionWritesOutWhatIsBuffered) {
  const fs::path path = dir_ / "out.jpg";
  {
    auto file = create_output_file(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write(numbered_bytes(100, 0)).has_value());
  }
  EXPECT_EQ(read_file(path), numbered_bytes(100, 0));
}

TEST_F(OutputFileTest, RefusesPathsItCannotCreate) {
  fs::create_directory(dir_ / "taken.png");
  const fs::path target = dir_ / "elsewhere.txt";
  write_file(target, "keep me");
  fs::create_symlink(target, dir_ / "link.png");

  struct Case {
    fs::path path;
    std::errc error;
  };
  const Case cases[] = {
      {dir_ / "missing" / "out.png", std::errc::no_such_file_or_directory},
      {dir_ / "taken.png", std::errc::is_a_directory},
      {dir_ / "link.png", std::errc::too_many_symbolic_link_levels},  // never followed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto file = create_output_file(c.path);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), std::make_error_condition(c.error));
  }
  EXPECT_EQ(read_file(target), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

OutputFile open_dev_full() {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open /dev/full");
  return OutputFile::adopt_descriptor(fd);
}

TEST(OutputFileFailures, AFailingFinalWriteIsReportedByClose) {
  OutputFile file = open_dev_full();
  ASSERT_TRUE(file.write(numbered_bytes(100, 0)).has_value());  // held in the buffer
  const auto closed = file.close();
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), std::make_error_condition(std::errc::no_space_on_device));
  EXPECT_TRUE(file.close().has_value());  // already closed: nothing left to report
  EXPECT_FALSE(file.write(numbered_bytes(1, 0)).has_value());
}

TEST(OutputFileFailures, AFailingWriteWhileEncodingFailsTheEncoder) {
  OutputFile file = open_dev_full();
  const Picture picture = codecs::testing::make_picture(PixelLayout::rgb8, 128, 128, codecs::testing::varied_colour);
  const auto encoded = encode_jpeg(picture, 100, file);
  ASSERT_FALSE(encoded.has_value());
  EXPECT_NE(encoded.error().message.find("No space left on device"), std::string::npos) << encoded.error().message;
  EXPECT_FALSE(file.close().has_value());
}

}  // namespace
}  // namespace vantel::image
