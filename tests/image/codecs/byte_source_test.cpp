/*
 * Exercises the two byte sources through their public calls only: opening refuses missing paths,
 * directories, character devices and names containing a NUL, read_exact returns split reads in
 * order and fails past the end, and read_all refuses data larger than its limit.
 */
#include "image/codecs/byte_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

namespace vantel::image::codecs {
namespace {

// Writes the bytes in binary mode and overwrites any file of that name. The temporary ofstream
// closes at the end of the statement, so the file is complete before the caller opens it.
std::filesystem::path write_temp_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

TEST(FileByteSource, ReadsSmallAndLargeRequestsInOrder) {
  std::vector<std::uint8_t> bytes(30000);
  // iota on uint8_t wraps every 256, so byte i holds i % 256; a chunk delivered out of order or
  // twice changes the comparison below.
  std::iota(bytes.begin(), bytes.end(), 0);
  auto path = write_temp_file("vantel_byte_source_test.bin", bytes);
  auto source = FileByteSource::open(path);
  ASSERT_TRUE(source.has_value());
  std::vector<std::uint8_t> got(bytes.size());
  ASSERT_TRUE(source->read_exact(got.data(), 5));           // through the buffer
  ASSERT_TRUE(source->read_exact(got.data() + 5, 20000));   // partly buffered, partly direct
  ASSERT_TRUE(source->read_exact(got.data() + 20005, 9995));
  EXPECT_EQ(got, bytes);
  std::uint8_t extra;
  // 5 + 20000 + 9995 = 30000 bytes have been consumed, so even a one-byte read must fail.
  EXPECT_FALSE(source->read_exact(&extra, 1).has_value());
  std::filesystem::remove(path);
}

TEST(FileByteSource, RefusesMissingFilesAndDirectories) {
  EXPECT_FALSE(FileByteSource::open("/nonexistent/vantel/file.png").has_value());
  EXPECT_FALSE(FileByteSource::open(std::filesystem::temp_directory_path()).has_value());
}

// A device never ends or never answers, so it is refused by its kind, also through a link and
// whatever it would read as; the message names the kind as the one for a directory does.
TEST(FileByteSource, RefusesCharacterDevices) {
  const auto link = std::filesystem::temp_directory_path() / "vantel_device_link.hdr";
  // create_symlink throws if the name already exists, so a link left by an earlier run is cleared
  // first.
  std::filesystem::remove(link);
  std::filesystem::create_symlink("/dev/zero", link);
  using std::filesystem::path;
  for (const path& device : {path("/dev/zero"), path("/dev/null"), link}) {
    auto source = FileByteSource::open(device);
    ASSERT_FALSE(source.has_value()) << device;
    EXPECT_EQ(source.error().message, "is a character device") << device;
  }
  std::filesystem::remove(link);
}

TEST(FileByteSource, RefusesANameWithANulByteInsteadOfOpeningItsPrefix) {
  auto path = write_temp_file("vantel_nul_prefix", {1, 2, 3});
  // The explicit length 5 keeps the NUL and ".png" inside the string; the part before the NUL
  // names a real file, yet the whole name must be refused.
  EXPECT_FALSE(FileByteSource::open(path.native() + std::string("\0.png", 5)).has_value());
  EXPECT_TRUE(FileByteSource::open(path).has_value());
  std::filesystem::remove(path);
}

TEST(ByteSource, ReadAllStopsAtTheLimit) {
  std::vector<std::uint8_t> bytes(20000, 7);
  MemoryByteSource exact(bytes);
  // A limit equal to the size is accepted, and one byte less refuses the whole read.
  EXPECT_EQ(exact.read_all(20000).value(), bytes);
  MemoryByteSource over(bytes);
  EXPECT_FALSE(over.read_all(19999).has_value());
}

}  // namespace
}  // namespace vantel::image::codecs
