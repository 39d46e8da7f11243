#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/codecs/budgeted_heap.h"
#include "image/codecs/claimed_size_files.h"
#include "image/codecs/dds_decoder.h"
#include "image/codecs/decoder.h"
#include "image/codecs/farbfeld_decoder.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/gif_decoder.h"
#include "image/codecs/ico_decoder.h"
#include "image/codecs/jpeg_decoder.h"
#include "image/codecs/png_decoder.h"
#include "image/codecs/pnm_decoder.h"
#include "image/codecs/tiff_decoder.h"
#include "image/codecs/webp_decoder.h"
#include "image/codecs/exr_decoder.h"

namespace vantel::image::codecs {
namespace {

using testing::Bytes;
using testing::decode_bytes;
using testing::fixture_bytes;

// 1 MiB below the limit: room for what the libraries keep beside the raster (a few rows, zlib's
// window, their structs). Decoders that hold the whole file in memory count it too, so their
// files (a few MiB) take a margin of 16 MiB.
constexpr std::uint64_t JUST_UNDER = DECODE_ALLOC_LIMIT - 1024 * 1024;
constexpr std::uint64_t JUST_UNDER_WITH_FILE = DECODE_ALLOC_LIMIT - 16 * 1024 * 1024;
// Our own decoders' limit is the budget they are given: they show the same edge under a budget of
// 1 MiB, 1 KiB under it, without filling half a gigabyte.
constexpr std::uint64_t SMALL_LIMIT = 1 << 20;
constexpr std::uint64_t JUST_UNDER_SMALL = SMALL_LIMIT - 1024;

// A header, then `body` zero bytes made up as they are read: a raster-sized file that never
// exists in memory.
class ZeroBodySource final : public ByteSource {
 public:
  ZeroBodySource(std::string header, std::uint64_t body) : header_(std::move(header)), body_(body) {}
  std::expected<std::size_t, ImageError> read(std::uint8_t* destination, std::size_t size) override {
    if (position_ < header_.size()) {
      const std::size_t n = std::min(size, header_.size() - static_cast<std::size_t>(position_));
      std::memcpy(destination, header_.data() + position_, n);
      position_ += n;
      return n;
    }
    const std::uint64_t left = header_.size() + body_ - position_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    std::memset(destination, 0, n);
    position_ += n;
    return n;
  }

 private:
  std::string header_;
  std::uint64_t body_;
  std::uint64_t position_ = 0;
};

std::string big_endian_u32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

struct LimitCase {
  std::string name;
  std::function<std::expected<Picture, ImageError>()> decode;
  std::uint32_t width, height;
  PixelLayout layout;
  std::vector<double> first_pixel;
  std::uint64_t raster = JUST_UNDER;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// The files are made when the case runs, not when the test program starts.
std::function<std::expected<Picture, ImageError>()> from_bytes(testing::DecodeFunction decode,
                                                                std::function<Bytes()> make) {
  return [decode, make] { return decode_bytes(decode, make()); };
}

std::function<std::expected<Picture, ImageError>()> pnm_gray(std::uint32_t width, std::uint32_t height) {
  return [=] {
    ZeroBodySource source("P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n",
                          std::uint64_t{width} * height);
    DecodeBudget budget(SMALL_LIMIT);
    return decode_pnm(source, budget);
  };
}

std::function<std::expected<Picture, ImageError>()> farbfeld(std::uint32_t width, std::uint32_t height) {
  return [=] {
    ZeroBodySource source("farbfeld" + big_endian_u32(width) + big_endian_u32(height), std::uint64_t{width} * height * 8);
    DecodeBudget budget(SMALL_LIMIT);
    return decode_farbfeld(source, budget);
  };
}

// Complete files of zero pixels (mid-gray for JPEG, opaque black for DDS) whose raster is 1 MiB
// under the limit: each library's decoder decodes whole under the real limit, and our own PNM and
// farbfeld decoders 1 KiB under a small one.
class DecodesJustUnderTheLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DecodesJustUnderTheLimit, Whole) {
  const LimitCase& c = GetParam();
  ASSERT_EQ(raster_bytes(c.width, c.height, c.layout), c.raster);
  auto picture = c.decode();
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, c.width);
  EXPECT_EQ(picture->height, c.height);
  ASSERT_EQ(picture->layout, c.layout);
  for (std::uint32_t y : {0u, c.height - 1}) {
    for (int channel = 0; channel < channel_count(c.layout); ++channel) {
      EXPECT_EQ(testing::sample_at(*picture, c.width - 1, y, channel), c.first_pixel[channel]) << "row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodesJustUnderTheLimit,
    ::testing::Values(
        LimitCase{"png", from_bytes(decode_png, [] { return testing::png_all_zero(16384, 8176, 6); }), 16384, 8176,
                  PixelLayout::rgba8, {0, 0, 0, 0}},
        LimitCase{"jpeg", from_bytes(decode_jpeg, [] { return testing::jpeg_all_mid_gray(32768, 16352); }), 32768, 16352,
                  PixelLayout::gray8, {128}},
        LimitCase{"dds", from_bytes(decode_dds, [] { return testing::dds_all_black(16384, 8176); }), 16384, 8176,
                  PixelLayout::rgba8, {0, 0, 0, 255}},
        LimitCase{"gif", from_bytes(decode_gif, [] { return testing::gif_all_black(8192, 16352); }), 8192, 16352,
                  PixelLayout::rgba8, {0, 0, 0, 255}},
        LimitCase{"pnm", pnm_gray(1024, 1023), 1024, 1023, PixelLayout::gray8, {0}, JUST_UNDER_SMALL},
        LimitCase{"tiff", from_bytes(decode_tiff, [] { return testing::tiff_all_zero(32768, 15872); }), 32768, 15872,
                  PixelLayout::gray8, {0}, JUST_UNDER_WITH_FILE},
        LimitCase{"ico", from_bytes(decode_ico, [] { return testing::ico_with_png(testing::png_all_zero(16384, 7936, 6)); }),
                  16384, 7936, PixelLayout::rgba8, {0, 0, 0, 0}, JUST_UNDER_WITH_FILE},
        LimitCase{"farbfeld", farbfeld(128, 1023), 128, 1023, PixelLayout::rgba16, {0, 0, 0, 0}, JUST_UNDER_SMALL}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// One row more than the limit allows, in every format, through the decoder its extension picks.
struct OverCase {
  std::string extension;
  Bytes bytes;
};

TEST(DecodeLimit, OneRowOverTheLimitIsRefusedInEveryFormat) {
  using namespace testing;
  const OverCase cases[] = {
      {"png", png_claiming(16384, 8193, 6, 8)},
      {"png", png_claiming(16384, 8193, 6, 8, 1)},
      {"jpg", jpeg_claiming(32768, 16385, 1, false)},
      {"gif", gif_claiming(8192, 16385, 8192, 16385)},
      {"webp", webp_lossless_claiming(16384, 8193, true)},
      {"tif", tiff_claiming(32768, 16385, 1)},
      {"exr", exr_claiming(16384, 2731)},
      {"dds", dds_claiming(16384, 8193)},
      {"ico", ico_with_png(png_claiming(16384, 8193, 6, 8))},
      {"ppm", ppm_claiming(16384, 10923)},
      {"ff", farbfeld_claiming(8192, 8193)},
      {"bmp", bmp_claiming(16384, 10923)},
      {"tga", tga_claiming(16384, 10923)},
      {"hdr", hdr_claiming(16384, 2731)},
      {"qoi", qoi_claiming(16384, 8193, 4)},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vantel-limit-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const OverCase& c : cases) {
    SCOPED_TRACE(c.extension);
    const auto path = dir / ("over." + c.extension);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    auto opened = open_image(path);
    ASSERT_TRUE(opened.has_value());
    DecodeBudget budget;
    auto result = decode_image(std::move(*opened), budget);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "decoding memory limit exceeded");
  }
  std::filesystem::remove_all(dir);
}

// Rasters inside the limit that would leave the library too little for what the header makes it
// allocate (row buffers, a strip buffer, a lossless WebP's own ARGB copy, a table of 40 million
// chunk offsets, a progressive JPEG's coefficients): refused before the library takes it.
TEST(DecodeLimit, LibraryWorkingMemoryBeyondTheRestOfTheBudgetIsRefused) {
  using namespace testing;
  const std::pair<testing::DecodeFunction, Bytes> cases[] = {
      {decode_png, png_claiming(16384, 8192, 6, 8)},
      {decode_webp, webp_lossless_claiming(16383, 8192, true)},
      {decode_tiff, tiff_claiming(16384, 10922, 3)},
      {decode_exr, exr_claiming(1, 40000000)},
      {decode_jpeg, jpeg_claiming(16384, 10900, 3, true)},
  };
  for (const auto& [decode, bytes] : cases) {
    auto result = decode_bytes(decode, bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "decoding memory limit exceeded");
  }
}

TEST(DecodeLimit, RasterOfExactlyTheLimitPassesAndOneByteMoreFails) {
  DecodeBudget at_limit;
  EXPECT_TRUE(at_limit.reserve_raster(16384, 8192, PixelLayout::rgba8).has_value());
  EXPECT_EQ(at_limit.remaining(), 0u);
  DecodeBudget over_limit;
  EXPECT_FALSE(over_limit.reserve_raster(16384, 8193, PixelLayout::rgba8).has_value());
  EXPECT_EQ(over_limit.remaining(), DECODE_ALLOC_LIMIT);
}

TEST(DecodeLimit, HugeHeaderInATinyFileFailsBeforeAnyPixel) {
  const auto bytes = fixture_bytes("huge_claim.png");
  ASSERT_LT(bytes.size(), 200u);
  auto result = decode_bytes(decode_png, bytes);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "decoding memory limit exceeded");
}

// The 5 x 3 RGBA fixture needs 60 bytes of raster; libpng's own memory (its structs, zlib's
// window, the row buffers) comes out of the same budget, so the raster alone is not enough.
TEST(DecodeLimit, LibpngWorkingMemoryCountsAgainstTheBudget) {
  const auto bytes = fixture_bytes("rgba8.png");
  EXPECT_FALSE(decode_bytes(decode_png, bytes, 60).has_value());
  EXPECT_TRUE(decode_bytes(decode_png, bytes, 60 + 64 * 1024).has_value());
}

TEST(BudgetedHeap, RefusesBeyondItsLimitAndReusesFreedMemory) {
  EXPECT_EQ(budgeted_malloc(1), nullptr) << "no scope, no memory";
  BudgetedHeapScope heap(100);
  void* a = budgeted_malloc(60);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(budgeted_malloc(41), nullptr);
  EXPECT_TRUE(heap.limit_hit());
  void* b = budgeted_realloc(a, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(budgeted_realloc(b, 101), nullptr);
  budgeted_free(b);
  void* c = budgeted_malloc(100);
  EXPECT_NE(c, nullptr);
  budgeted_free(c);
}

TEST(BudgetedHeap, DrawsFromTheDecodeBudgetAndANestedScopeGivesWayBackToTheOuterOne) {
  DecodeBudget budget(1000);
  BudgetedHeapScope outer(budget);
  void* a = budgeted_malloc(400);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(budget.remaining(), 600u);
  {
    BudgetedHeapScope inner(100);
    EXPECT_EQ(budgeted_malloc(200), nullptr) << "the inner scope's own limit applies";
  }
  void* b = budgeted_malloc(600);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(budget.remaining(), 0u);
  void* c = budgeted_realloc(b, 300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(budget.remaining(), 300u);
  budgeted_free(a);
  budgeted_free(c);
  EXPECT_EQ(budget.remaining(), 1000u);
}

}  // namespace
}  // namespace vantel::image::codecs
