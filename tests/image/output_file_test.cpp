/*
 * Tests OutputFile, the buffered writer that create_output_file returns. It covers when buffered
 * bytes reach the file, the mode and truncation of created files, and flushing on destruction. It
 * covers the messages for paths that cannot be opened, including ones that would block, and
 * writing into a FIFO that has a reader. It also covers how write failures come out through close
 * and through an encoder writing into the file. The fixture gives each test its own temporary
 * directory, and /dev/full gives a descriptor whose every write fails.
 */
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
#include <string>
#include <thread>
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
    // mkdtemp replaces the Xs in place, so it needs the string's writable buffer; it creates a new
    // directory, which TearDown removes with everything in it.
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

// The bytes count up from first and wrap past 255: size 300 from 0 gives 0 to 255, then 0 to 43.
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
  // Each write is recorded, so that the finished file can be compared byte for byte.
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
  // By these numbers the buffer holds 8100 + 92 = 8192 bytes.
  put(numbered_bytes(92, 1));  // fills the buffer exactly: still held
  EXPECT_EQ(fs::file_size(path), OUTPUT_BUFFER_SIZE);
  put(numbered_bytes(1, 2));  // no room left: the full buffer goes out first
  EXPECT_EQ(fs::file_size(path), 2 * OUTPUT_BUFFER_SIZE);
  // A large write behind a partly filled buffer: the buffer goes first, then the write itself.
  put(numbered_bytes(3 * OUTPUT_BUFFER_SIZE + 5, 3));
  // The buffer held 1 byte; it goes out first and the large write follows, so the file now holds
  // everything put so far.
  EXPECT_EQ(fs::file_size(path), expected.size());
  // This last small write stays in the buffer; only close brings the file up to the expected
  // content.
  put(numbered_bytes(10, 4));

  ASSERT_TRUE(file->close().has_value());
  EXPECT_EQ(read_file(path), expected);
}

TEST_F(OutputFileTest, CreatesReadableAndWritableFilesUnderTheUmask) {
  // The umask is set only around the creation and restored at once, so the expected 0644 does not
  // depend on the runner's umask.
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
  // Truncation happens when the file is created, before any write.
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
    // 100 bytes fit the buffer, so only the destructor at the end of the scope can write them.
    ASSERT_TRUE(file->write(numbered_bytes(100, 0)).has_value());
  }
  EXPECT_EQ(read_file(path), numbered_bytes(100, 0));
}

// The "(os error N)" part of an error message, so a case names the errno value it expects.
std::string os_error_suffix(int code) { return "(os error " + std::to_string(code) + ")"; }

TEST_F(OutputFileTest, RefusesPathsItCannotCreateWithoutWaiting) {
  fs::create_directory(dir_ / "taken.png");
  const fs::path target = dir_ / "elsewhere.txt";
  write_file(target, "keep me");
  fs::create_symlink(target, dir_ / "link.png");
  // Nobody reads this FIFO: a blocking open would wait forever.
  ASSERT_EQ(::mkfifo((dir_ / "unread.png").c_str(), 0666), 0);

  struct Case {
    fs::path path;
    std::string message;
  };
  // ELOOP is what open gives for a final symlink under O_NOFOLLOW. ENXIO is what a non-blocking
  // write-only open of a FIFO with no reader gives.
  const Case cases[] = {
      {dir_ / "missing" / "out.png", "cannot create output file: No such file or directory " + os_error_suffix(ENOENT)},
      {dir_ / "taken.png", "cannot create output file: Is a directory " + os_error_suffix(EISDIR)},
      {dir_ / "link.png", "cannot create output file: Too many levels of symbolic links " + os_error_suffix(ELOOP)},
      {dir_ / "unread.png", "cannot create output file: No such device or address " + os_error_suffix(ENXIO)},
      {dir_ / std::string("nul\0.png", 8), "cannot create output file: the name holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto file = create_output_file(c.path);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().message, c.message);
  }
  // The refused symlink must leave its target untouched.
  EXPECT_EQ(read_file(target), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  // A name holding a NUL must be refused, not cut short at the NUL and created as "nul".
  EXPECT_FALSE(fs::exists(dir_ / "nul"));
}

TEST_F(OutputFileTest, WritesIntoAFifoThatHasAReaderAsIntoAPipe) {
  const fs::path path = dir_ / "read.png";
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  // A read-only open of a FIFO would block until a writer appears, so the reader opens
  // non-blocking first.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto file = create_output_file(path);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  // More than a pipe holds: with the open's O_NONBLOCK left on, the write would stop at EAGAIN.
  const std::vector<std::uint8_t> bytes = numbered_bytes(256 * 1024, 5);
  std::vector<std::uint8_t> received;
  std::thread drain([&] {
    // The reader is switched to blocking, so read waits for data and returns 0 only once the write
    // end is closed.
    const int flags = ::fcntl(reader, F_GETFL);
    ::fcntl(reader, F_SETFL, flags & ~O_NONBLOCK);
    std::uint8_t chunk[4096];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;) received.insert(received.end(), chunk, chunk + n);
  });
  const auto written = file->write(bytes);
  // Close must come before join: the drain loop ends only when the reader sees end of file.
  const auto closed = file->close();
  drain.join();
  ::close(reader);
  EXPECT_TRUE(written.has_value());
  EXPECT_TRUE(closed.has_value());
  EXPECT_EQ(received, bytes);
}

// This throws rather than using ASSERT, because gtest's fatal assertions only work in functions
// that return void.
OutputFile open_dev_full() {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open /dev/full");
  return OutputFile::adopt_descriptor(fd);
}

TEST(OutputFileFailures, AFailingFinalWriteIsReportedByClose) {
  OutputFile file = open_dev_full();
  // The write succeeds because its 100 bytes only reach the buffer; the device's failure appears
  // at close.
  ASSERT_TRUE(file.write(numbered_bytes(100, 0)).has_value());  // held in the buffer
  const auto closed = file.close();
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message, "failed writing output file: No space left on device " + os_error_suffix(ENOSPC));
  // A second close has nothing left to report, and a write after close fails.
  EXPECT_TRUE(file.close().has_value());  // already closed: nothing left to report
  EXPECT_FALSE(file.write(numbered_bytes(1, 0)).has_value());
}

TEST(OutputFileFailures, AFailingWriteWhileEncodingFailsTheEncoder) {
  OutputFile file = open_dev_full();
  const Picture picture = codecs::testing::make_picture(PixelLayout::rgb8, 128, 128, codecs::testing::varied_colour);
  const auto encoded = encode_jpeg(picture, 100, file);
  ASSERT_FALSE(encoded.has_value());
  // The encoder must fail with the device's error text somewhere in its message.
  EXPECT_NE(encoded.error().message.find("No space left on device"), std::string::npos) << encoded.error().message;
  EXPECT_FALSE(file.close().has_value());
}

}  // namespace
}  // namespace vantel::image
