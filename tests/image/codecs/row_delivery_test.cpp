// How each decoder hands its picture to a receiver: rows from the top for the decoders that
// produce them, the whole picture for the others. Either way the receiver ends up with exactly the
// picture that the whole decoding gives, and a file cut off midway fails through the receiver too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/codecs/decoder.h"
#include "image/codecs/fixture_files.h"

namespace vantel::image::codecs {
namespace {

using testing::fixture_bytes;
using testing::fixture_path;

// Checks the receiver's side of the contract while collecting the picture: start once, before
// any row, with sides of at least 1; rows asked for in order, each once. Every row is handed out
// in one scratch buffer filled with a poison byte and copied into the picture when the next row is
// asked for, so a decoder that writes a row late, or not all of it, leaves bytes that differ
// from the whole decoding.
class CheckingReceiver final : public PictureReceiver {
 public:
  static constexpr std::uint8_t POISON = 0xA5;

  void start(std::uint32_t width, std::uint32_t height, PixelLayout layout) override {
    EXPECT_FALSE(started_) << "start called twice";
    EXPECT_FALSE(whole_) << "start after take_whole";
    EXPECT_GE(width, 1u);
    EXPECT_GE(height, 1u);
    started_ = true;
    picture_ = Picture::allocate(width, height, layout);
    scratch_.resize(picture_.row_bytes());
  }

  std::uint8_t* row(std::uint32_t y) override {
    EXPECT_TRUE(started_) << "row before start";
    EXPECT_EQ(y, next_row_) << "rows out of order";
    keep_previous_row();
    next_row_ = y + 1;
    std::memset(scratch_.data(), POISON, scratch_.size());
    return scratch_.data();
  }

  void take_whole(Picture picture) override {
    EXPECT_FALSE(started_) << "take_whole after start";
    whole_ = true;
    picture_ = std::move(picture);
  }

  // After a successful decoding: the picture, and whether it came as rows.
  Picture finish() {
    if (started_) {
      keep_previous_row();
      EXPECT_EQ(next_row_, picture_.height) << "not every row was delivered";
    }
    return std::move(picture_);
  }
  bool came_as_rows() const { return started_; }

 private:
  void keep_previous_row() {
    if (next_row_ == 0 || next_row_ > picture_.height) return;
    std::memcpy(picture_.row(next_row_ - 1), scratch_.data(), scratch_.size());
  }

  bool started_ = false;
  bool whole_ = false;
  std::uint32_t next_row_ = 0;
  Picture picture_;
  std::vector<std::uint8_t> scratch_;
};

std::expected<Picture, ImageError> decode_fixture_whole(const std::string& name) {
  auto opened = open_image(fixture_path(name));
  if (!opened) return std::unexpected(opened.error());
  DecodeBudget budget;
  return decode_image(std::move(*opened), budget);
}

struct DeliveryCase {
  std::string fixture;
  bool as_rows;
  // The share of the file that its cut-off copy keeps, so that the cut falls inside the data of
  // the picture the decoder delivers.
  double kept = 2.0 / 3;
};

// Fixtures of every decoder, and for the row decoders the variants that take other paths.
const DeliveryCase DELIVERY_CASES[] = {
    {"rgb.jpg", true},       {"gray.jpg", true},       {"cmyk.jpg", true},
    {"gray8.png", true},     {"gray16.png", true},     {"gray_alpha8.png", true}, {"rgb8.png", true},
    {"rgba8.png", true},     {"rgba16.png", true},     {"palette.png", true},     {"palette_trns.png", true},
    {"animated.apng", true, 0.5}, {"gray8_interlaced.png", false},
    {"rgb8.tif", true},      {"gray16.tif", true},     {"variants/gray12.tif", true},
    {"variants/float16_rgb.tif", true},                {"variants/float32_gray.tif", true},
    {"variants/float32_gray_alpha.tif", true},         {"variants/float64_rgba.tif", true},
    {"variants/gray8_miniswhite_strips.tif", true},    {"variants/gray_alpha16_miniswhite_strips.tif", true},
    {"variants/rgb8_tiled.tif", false},                {"variants/rgb8_planar.tif", false},
    {"palette.tif", false},
    {"rgb.bmp", false},      {"rgba.tga", false},      {"flat.hdr", false},
    {"rgb.exr", false},      {"palette.gif", false},   {"rgb_lossless.webp", false},
    {"own/own_dxt1.dds", false}, {"own/own_bmp32.ico", false},
    // PNM: plain and binary PBM, PGM, PPM; 16-bit; odd maxvals on 8 and 16 bits; PAM's tuple types.
    {"own/own_plain.pbm", true},    {"own/own_binary.pbm", true},    {"own/own_plain.pgm", true},
    {"own/own_binary.pgm", true},   {"own/own_plain.ppm", true},     {"own/own_binary.ppm", true},
    {"own/own_16bit.pgm", true},    {"own/own_16bit.ppm", true},     {"own/own_maxval100.pgm", true},
    {"own/own_maxval1000.pgm", true}, {"own/own_maxval1000.ppm", true}, {"own/own_gray.pam", true},
    {"own/own_gray_alpha16.pam", true}, {"own/own_rgb.pam", true},   {"own/own_rgba.pam", true},
    {"own/own_bw_alpha.pam", true}, {"own/own_no_tupltype.pam", true},
    {"own/own_rgba.ff", true},
    // QOI: RGB, RGBA, and every op with runs that go on into the next rows.
    {"rgb.qoi", true},       {"rgba.qoi", true},       {"own/own_ops.qoi", true},
};

TEST(RowDelivery, EveryDecoderGivesTheReceiverTheWholePicture) {
  for (const DeliveryCase& c : DELIVERY_CASES) {
    const auto whole = decode_fixture_whole(c.fixture);
    ASSERT_TRUE(whole.has_value()) << c.fixture;

    auto opened = open_image(fixture_path(c.fixture));
    ASSERT_TRUE(opened.has_value()) << c.fixture;
    DecodeBudget budget;
    CheckingReceiver receiver;
    const auto decoded = decode_image(std::move(*opened), budget, receiver);
    ASSERT_TRUE(decoded.has_value()) << c.fixture << ": " << decoded.error().message;
    EXPECT_EQ(receiver.came_as_rows(), c.as_rows) << c.fixture;
    const Picture received = receiver.finish();
    ASSERT_EQ(received.width, whole->width) << c.fixture;
    ASSERT_EQ(received.height, whole->height) << c.fixture;
    ASSERT_EQ(received.layout, whole->layout) << c.fixture;
    EXPECT_EQ(std::memcmp(received.pixels.data(), whole->pixels.data(), whole->pixels.size()), 0) << c.fixture;
  }
}

// Cut off inside the picture's data (after two thirds of the file, or half of an APNG, whose
// default image comes before the other frames): the rows delivered so far do not make a picture,
// the file fails.
TEST(RowDelivery, AFileCutOffMidwayFailsThroughTheReceiver) {
  const std::filesystem::path directory = std::filesystem::path(::testing::TempDir()) / "row_delivery_cut";
  std::filesystem::create_directories(directory);
  for (const DeliveryCase& c : DELIVERY_CASES) {
    if (!c.as_rows) continue;
    const std::vector<std::uint8_t> bytes = fixture_bytes(c.fixture);
    const std::filesystem::path cut = directory / std::filesystem::path(c.fixture).filename();
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(static_cast<double>(bytes.size()) * c.kept));
    auto opened = open_image(cut);
    ASSERT_TRUE(opened.has_value()) << c.fixture;
    DecodeBudget budget;
    CheckingReceiver receiver;
    EXPECT_FALSE(decode_image(std::move(*opened), budget, receiver).has_value()) << c.fixture;
  }
}

}  // namespace
}  // namespace vantel::image::codecs
