#include "pipeline/watermark_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "image/codecs/byte_sink.h"
#include "image/codecs/jpeg_encoder.h"
#include "image/codecs/png_encoder.h"
#include "image/codecs/webp_encoder.h"
#include "image/composite.h"
#include "image/resample.h"
#include "pipeline/picture_decoding.h"
#include "pipeline/resize_step.h"
#include "pipeline/resizing_receiver.h"
#include "support/random_picture.h"

namespace vantel::pipeline {
namespace {

namespace fs = std::filesystem;
using image::Picture;
using image::PixelLayout;

bool same_samples(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.layout == b.layout &&
         a.pixels.size() == b.pixels.size() && std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

// A loader that counts its calls and hands out a copy of `picture`, or nothing.
struct CountingLoader {
  std::optional<Picture> picture;
  std::atomic<int> calls{0};

  WatermarkLoader loader() {
    return [this](const fs::path&) -> std::optional<Picture> {
      ++calls;
      if (!picture) return std::nullopt;
      return picture->clone();
    };
  }
};

class WatermarkCacheFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantel_watermark_cache_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

  fs::path dir_;
};

enum class Encoding { png, jpeg, webp };

std::vector<std::uint8_t> encode(const Picture& picture, Encoding encoding) {
  image::codecs::MemoryByteSink sink;
  const bool ok = encoding == Encoding::png    ? image::codecs::encode_png(picture, sink).has_value()
                  : encoding == Encoding::jpeg ? image::codecs::encode_jpeg(picture, 90, sink).has_value()
                                               : image::codecs::encode_webp(picture, sink).has_value();
  EXPECT_TRUE(ok);
  return sink.bytes();
}

// The watermark as each file used to get it: decoded into the resizing receiver, which fits rows
// as they arrive where the decoder produces rows, then made 8-bit RGBA.
std::optional<Picture> fitted_per_file(const fs::path& path, std::uint32_t box) {
  ResizingReceiver decoded(request::Resize{box, box, true}, std::nullopt);
  if (!decode_picture_file(path, decoded)) return std::nullopt;
  const auto fitted = decoded.finish();
  if (!fitted) return std::nullopt;
  return image::convert_to_rgba8(*fitted);
}

// PNG and JPEG deliver rows, which the receiver fitted as they came; WebP delivers the whole
// picture. Either way the cache, which fits the kept whole picture, must give the same samples:
// shrinking, keeping the size, enlarging, and the 1 x 1 of a box of 0.
TEST_F(WatermarkCacheFiles, FitsTheSameSamplesAsDecodingIntoTheResizingReceiver) {
  struct Case {
    const char* name;
    Encoding encoding;
    PixelLayout layout;
  };
  const Case cases[] = {
      {"png rgba8", Encoding::png, PixelLayout::rgba8},
      {"png rgb16", Encoding::png, PixelLayout::rgb16},
      {"png gray_alpha8", Encoding::png, PixelLayout::gray_alpha8},
      {"jpeg", Encoding::jpeg, PixelLayout::rgb8},
      {"webp", Encoding::webp, PixelLayout::rgba8},
  };
  std::mt19937 rng(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture source = testing::random_picture(157, 91, c.layout, rng);
    const char* extension = c.encoding == Encoding::png ? ".png" : c.encoding == Encoding::jpeg ? ".jpg" : ".webp";
    const fs::path file = write(std::string("mark") + extension, encode(source, c.encoding));
    WatermarkCache cache(file);
    for (const std::uint32_t box : {0u, 1u, 13u, 64u, 157u, 400u}) {
      SCOPED_TRACE(box);
      const std::optional<Picture> expected = fitted_per_file(file, box);
      ASSERT_TRUE(expected.has_value());
      const auto fitted = cache.fitted(box);
      ASSERT_NE(fitted, nullptr);
      EXPECT_TRUE(same_samples(*fitted, *expected));
    }
  }
}

// Many workers asking for many sizes at once: the file is loaded once, readable or not, and each
// size is made once and shared.
TEST(WatermarkCache, LoadsOnceForAllThreadsAndSizes) {
  std::mt19937 rng(5);
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "readable" : "unreadable");
    CountingLoader counting;
    if (readable) counting.picture = testing::random_picture(120, 80, PixelLayout::rgba8, rng);
    WatermarkCache cache("mark.png", counting.loader());
    EXPECT_EQ(counting.calls, 0) << "nothing is read before a picture needs it";

    constexpr int THREADS = 8;
    constexpr std::uint32_t BOXES = 24;
    std::vector<std::vector<std::shared_ptr<const Picture>>> seen(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        for (std::uint32_t i = 0; i < BOXES; ++i) seen[t].push_back(cache.fitted(1 + (i * 7 + t) % BOXES));
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counting.calls, 1);

    // Every thread holds the one picture made for each size.
    std::map<std::pair<std::uint32_t, std::uint32_t>, const Picture*> made;
    for (int t = 0; t < THREADS; ++t) {
      for (std::uint32_t i = 0; i < BOXES; ++i) {
        const std::uint32_t box = 1 + (i * 7 + t) % BOXES;
        const auto& fitted = seen[t][i];
        if (!readable) {
          EXPECT_EQ(fitted, nullptr);
          continue;
        }
        ASSERT_NE(fitted, nullptr);
        const image::PictureSize expected = image::fit_size(120, 80, box, box);
        EXPECT_EQ(image::PictureSize(fitted->width, fitted->height), expected);
        const auto entry = made.try_emplace({expected.width, expected.height}, fitted.get());
        EXPECT_EQ(fitted.get(), entry.first->second) << "box " << box;
      }
    }
  }
}

TEST(WatermarkCache, BeyondTheByteBoundSizesAreFittedButNotKept) {
  std::mt19937 rng(9);
  CountingLoader counting;
  counting.picture = testing::random_picture(100, 100, PixelLayout::rgb8, rng);
  // Room for the 20 x 20 RGBA watermark and not for the 30 x 30 one besides it.
  WatermarkCache cache("mark.png", counting.loader(), 20 * 20 * 4 + 30 * 30 * 4 - 1);

  const auto small = cache.fitted(20);
  const auto large = cache.fitted(30);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(cache.fitted(20), small);
  const auto large_again = cache.fitted(30);
  ASSERT_NE(large_again, nullptr);
  EXPECT_NE(large_again, large) << "fitted anew";
  EXPECT_TRUE(same_samples(*large_again, *large));
  EXPECT_EQ(counting.calls, 1);

  // A bound of 0 keeps nothing, yet still loads the file only once.
  CountingLoader uncached;
  uncached.picture = counting.picture->clone();
  WatermarkCache nothing_kept("mark.png", uncached.loader(), 0);
  const auto first = nothing_kept.fitted(20);
  const auto second = nothing_kept.fitted(20);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(same_samples(*first, *small));
  EXPECT_EQ(uncached.calls, 1);
}

// A watermark far taller than wide: fitting it into a tiny box needs each target row's weights
// over millions of source rows, beyond the decoding limit. That size gets no watermark, and the
// file is not read again for it.
TEST(WatermarkCache, ASizeWhoseResizeExceedsTheDecodingLimitGetsNothing) {
  CountingLoader counting;
  counting.picture = Picture::allocate(1, 6'000'000, PixelLayout::rgba8);
  std::memset(counting.picture->pixels.data(), 200, counting.picture->pixels.size());
  ASSERT_FALSE(resize_within_limit({1, 6'000'000}, PixelLayout::rgba8, {1, 1}));

  WatermarkCache cache("mark.hdr", counting.loader());
  EXPECT_EQ(cache.fitted(1), nullptr);
  EXPECT_EQ(cache.fitted(0), nullptr);
  EXPECT_EQ(counting.calls, 1);
}

// Memory running out while loading counts as an unreadable file, remembered like one.
TEST(WatermarkCache, ALoaderOutOfMemoryIsRememberedAsNoWatermark) {
  std::atomic<int> calls{0};
  WatermarkCache cache("mark.png", [&](const fs::path&) -> std::optional<Picture> {
    ++calls;
    throw std::bad_alloc();
  });
  EXPECT_EQ(cache.fitted(10), nullptr);
  EXPECT_EQ(cache.fitted(20), nullptr);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vantel::pipeline
