// Inputs that share a stem share an output file. Workers on many threads must take turns on it, so
// the file left is one whole encoding and never a splice of two.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

constexpr int PAIRS = 24;

// A large picture of noise that PNG cannot shrink, so encoding it takes long enough to overlap
// and its file is written in many pieces. Each seed gives different pixels everywhere.
image::Picture noise_picture(std::uint32_t seed) {
  image::Picture picture = image::Picture::allocate(640, 480, image::PixelLayout::rgba8);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint8_t& sample : picture.samples<std::uint8_t>()) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    sample = static_cast<std::uint8_t>(state);
  }
  return picture;
}

std::string stem(int pair) { return (pair < 10 ? "s0" : "s") + std::to_string(pair); }

using CollidingOutputsTest = EngineTest;

TEST_F(CollidingOutputsTest, CollidingOutputsAreEachLeftAsOneWholeEncoding) {
  // A/s01.png and B/s01.png follow each other in the request, so with 8 threads both are
  // converted at the same moment. One round of 24 pairs is enough: without the workers taking
  // turns on a path, some pair is spliced or misreported in nearly every run.
  std::vector<std::string> files;
  std::map<std::string, std::set<std::string>> inputs_by_stem;  // the bytes each output may hold
  for (int pair = 1; pair <= PAIRS; ++pair) {
    for (const char* side : {"A", "B"}) {
      const fs::path path = dir / side / (stem(pair) + ".png");
      fs::create_directories(path.parent_path());
      write_png(path, noise_picture(pair * 2 + (side[0] == 'B')));
      files.push_back(path.string());
      inputs_by_stem[stem(pair)].insert(read_file(path));
    }
  }
  const std::string request = request_json(files, R"({"quality":80,"format":"png"})");

  const testing::ProgramRun run = run_engine((dir / "out").string(), request, EngineStart{}.with_threads(8));
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");

  // Both files of a pair are reported written, each with the size of its own encoding: the
  // engine's PNG of a PNG it wrote itself is the same bytes, so output_bytes equals input_bytes.
  const std::vector<std::string> lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), files.size() + 1);
  std::map<std::string, int> reports;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto event = parse_event_line(lines[i]);
    ASSERT_TRUE(event && event->type == "progress") << lines[i];
    EXPECT_EQ(event->output_bytes, event->input_bytes) << lines[i];
    ++reports[fs::path(*event->file).stem().string()];
  }
  EXPECT_EQ(lines.back(), complete_line(files.size(), files.size()));

  for (const auto& [name, candidates] : inputs_by_stem) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reports[name], 2);
    const fs::path output = dir / "out" / (name + ".png");
    EXPECT_EQ(candidates.count(read_file(output)), 1u) << "neither input's encoding";
    EXPECT_TRUE(decode_rgba8(output).has_value());
  }
}

}  // namespace
}  // namespace vantel::e2e
