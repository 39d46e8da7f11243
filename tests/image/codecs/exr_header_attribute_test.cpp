// OpenEXR header attributes whose declared size differs from what the library reads. The library
// reads a known type by its own layout, not by the declared size, so from such an attribute on it
// reads the header from another place than our scan did, and sizes an unknown attribute's buffer
// (up to 2 GiB) by whatever bytes it finds there. The scan must refuse these files before the
// library sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "image/codecs/exr_decoder.h"
#include "image/codecs/fixture_files.h"

namespace vantel::image::codecs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::decode_bytes;

void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void put_u32le(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes attribute(const std::string& name, const std::string& type, std::uint32_t declared_size, const Bytes& value) {
  Bytes out;
  put_text(out, name);
  out.push_back(0);
  put_text(out, type);
  out.push_back(0);
  put_u32le(out, declared_size);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}
Bytes attribute(const std::string& name, const std::string& type, const Bytes& value) {
  return attribute(name, type, static_cast<std::uint32_t>(value.size()), value);
}

Bytes channel_list() {
  Bytes out;
  for (const char* name : {"B", "G", "R"}) {
    put_text(out, name);
    out.push_back(0);
    put_u32le(out, 1);  // half
    put_u32le(out, 0);
    put_u32le(out, 1);
    put_u32le(out, 1);
  }
  out.push_back(0);
  return out;
}

// A complete uncompressed 2x1 scan-line file with half B, G and R, with `extra` as the last
// attributes of its header.
Bytes exr_file(const Bytes& extra) {
  Bytes out = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  const auto add = [&](const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  add(attribute("channels", "chlist", channel_list()));
  add(attribute("compression", "compression", {0}));
  Bytes window;
  for (std::uint32_t coordinate : {0u, 0u, 1u, 0u}) put_u32le(window, coordinate);
  add(attribute("dataWindow", "box2i", window));
  add(attribute("displayWindow", "box2i", window));
  add(attribute("lineOrder", "lineOrder", {0}));
  add(attribute("pixelAspectRatio", "float", {0, 0, 0x80, 0x3F}));
  add(attribute("screenWindowCenter", "v2f", Bytes(8, 0)));
  add(attribute("screenWindowWidth", "float", {0, 0, 0x80, 0x3F}));
  add(extra);
  out.push_back(0);
  const std::uint64_t chunk_at = out.size() + 8;
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(chunk_at >> shift));
  put_u32le(out, 0);   // y
  put_u32le(out, 12);  // 2 pixels of 3 halves
  for (int i = 0; i < 6; ++i) {
    out.push_back(0x00);
    out.push_back(0x3C);  // 1.0
  }
  return out;
}

// The fuzzer's find, rebuilt: a v3f that declares 8 bytes. The scan ends the header after them;
// the library takes 12, and the next bytes read to it as an attribute of an unknown type claiming
// almost 2 GiB.
Bytes short_v3f_then_huge_attribute() {
  Bytes extra = attribute("offset", "v3f", 8, Bytes(8, 0));
  extra.push_back(0);  // the header's end, as the scan reads it
  extra.insert(extra.end(), {0x41, 0x41, 0x41});
  Bytes huge = attribute("huge", "blob", 0x7FFFFFF0u, {});
  extra.insert(extra.end(), huge.begin(), huge.end());
  Bytes whole = exr_file(extra);
  // Cut the file right after the claimed size: nothing in it is a valid picture past that point.
  whole.resize(whole.size() - (1 + 8 + 8 + 12));
  return whole;
}

Bytes string_vector(std::initializer_list<std::pair<std::uint32_t, std::string>> strings) {
  Bytes out;
  for (const auto& [claimed_length, text] : strings) {
    put_u32le(out, claimed_length);
    put_text(out, text);
  }
  return out;
}

struct MismatchCase {
  const char* what;
  Bytes file;
};

TEST(ExrHeaderAttribute, SizesTheLibraryReadsDifferentlyAreRefusedBeforeItReadsThem) {
  Bytes chlist_with_tail = channel_list();
  chlist_with_tail.insert(chlist_with_tail.end(), {1, 2, 3, 4});
  Bytes preview = {1, 0, 0, 0, 1, 0, 0, 0};  // 1x1, then one pixel short
  const MismatchCase cases[] = {
      {"v3f declaring 8 bytes, then a huge attribute", short_v3f_then_huge_attribute()},
      {"v2i declaring 12 bytes", exr_file(attribute("corner", "v2i", Bytes(12, 0)))},
      {"channel list ending before its size", exr_file(attribute("moreChannels", "chlist", chlist_with_tail))},
      {"string vector whose string runs past the size",
       exr_file(attribute("names", "stringvector", string_vector({{2, "ab"}, {0x7FFFFFF0u, "cd"}})))},
      {"float vector of 6 bytes", exr_file(attribute("weights", "floatvector", Bytes(6, 0)))},
      {"preview smaller than its pixels", exr_file(attribute("preview", "preview", preview))},
      {"attribute name longer than the library reads", exr_file(attribute(std::string(256, 'n'), "int", Bytes(4, 0)))},
  };
  for (const MismatchCase& mismatch : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto picture = decode_bytes(decode_exr, mismatch.file);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(picture.has_value()) << mismatch.what;
    // Only the scan gives this reason: the library never saw the file.
    EXPECT_TRUE(picture.error().message == "OpenEXR: damaged header attribute" ||
                picture.error().message == "OpenEXR: damaged header")
        << mismatch.what << ": " << picture.error().message;
    EXPECT_LT(elapsed, std::chrono::seconds(1)) << mismatch.what;
  }
}

TEST(ExrHeaderAttribute, AttributesOfEveryReadShapeAtTheirExactSizesStillDecode) {
  Bytes preview = {1, 0, 0, 0, 2, 0, 0, 0};
  for (int i = 0; i < 8; ++i) preview.push_back(0x7F);  // 1x2 pixels of 4 bytes
  Bytes extra = attribute("offset", "v3f", Bytes(12, 0));
  const auto add = [&](const Bytes& bytes) { extra.insert(extra.end(), bytes.begin(), bytes.end()); };
  add(attribute("names", "stringvector", string_vector({{2, "ab"}, {0, ""}, {3, "cde"}})));
  add(attribute("weights", "floatvector", Bytes(8, 0)));
  add(attribute("preview", "preview", preview));
  add(attribute("owner", "string", Bytes{'m', 'e'}));
  add(attribute("private", "someStudioType", Bytes(5, 9)));
  add(attribute(std::string(255, 'n'), "int", Bytes(4, 0)));
  const auto picture = decode_bytes(decode_exr, exr_file(extra));
  ASSERT_TRUE(picture.has_value()) << picture.error().message;
  EXPECT_EQ(picture->width, 2u);
  EXPECT_EQ(picture->height, 1u);
  EXPECT_FLOAT_EQ(testing::sample_at(*picture, 1, 0, 2), 1.0f);
}

// The fuzzer's find through the watermark step: a header without a compression attribute, which
// the library reads as ZIP (16 lines a chunk), and a data window of one row of 5177427 pixels of
// four float channels. The raster (79 MiB) fits, but the library sizes its buffers for a whole
// chunk, 16 rows, more than once over: the file must be refused before the library opens it.
TEST(ExrHeaderAttribute, LineBuffersOfAWholeChunkCountAgainstTheLimitWhenCompressionIsUnnamed) {
  Bytes file = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  const auto add = [&](const Bytes& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
  Bytes channels;
  for (const char* name : {"A", "B", "G", "R"}) {
    channels.insert(channels.end(), name, name + 2);  // the name and its terminating zero
    for (std::uint32_t field : {2u, 0u, 1u, 1u}) put_u32le(channels, field);  // float, linear, sampling 1 x 1
  }
  channels.push_back(0);
  add(attribute("channels", "chlist", channels));
  Bytes window;
  for (std::uint32_t coordinate : {0u, 0u, 5177426u, 0u}) put_u32le(window, coordinate);
  add(attribute("dataWindow", "box2i", window));
  add(attribute("displayWindow", "box2i", window));
  file.push_back(0);
  for (int i = 0; i < 8; ++i) file.push_back(0);  // the chunk table's one offset
  const auto picture = decode_bytes(decode_exr, file);
  ASSERT_FALSE(picture.has_value());
  EXPECT_EQ(picture.error().message, "decoding memory limit exceeded");
}

}  // namespace
}  // namespace vantel::image::codecs
