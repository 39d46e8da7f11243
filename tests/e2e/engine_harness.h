// What the end-to-end tests share: starting the built vantel-core with a request on standard
// input, a scratch directory per test, reading event lines back strictly, and making and reading
// small pictures on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/picture.h"
#include "support/child_process.h"

namespace vantel::e2e {

namespace fs = std::filesystem;

// How the engine is started. `environment` replaces the whole environment, so settings such as
// the backtrace switches are off unless a test names them.
struct EngineStart {
  int threads = 2;                       // VANTEL_THREADS; 0 leaves it unset
  std::string working_directory;         // empty: the test's own
  testing::StandardOutput output = testing::StandardOutput::captured;

  EngineStart with_threads(int count) const {
    EngineStart start = *this;
    start.threads = count;
    return start;
  }
  EngineStart in_directory(const std::string& directory) const {
    EngineStart start = *this;
    start.working_directory = directory;
    return start;
  }
  EngineStart with_output(testing::StandardOutput kind) const {
    EngineStart start = *this;
    start.output = kind;
    return start;
  }
};

// The environment `start` describes.
std::vector<std::string> engine_environment(const EngineStart& start);

// The ChildSpec for `vantel-core process --output OUTPUT_ARG` started as `start` says.
testing::ChildSpec engine_spec(const std::string& output_arg, const EngineStart& start = {});

// Runs `vantel-core process --output OUTPUT_ARG` with `request` on standard input.
testing::ProgramRun run_engine(const std::string& output_arg, const std::string& request,
                               const EngineStart& start = {});

// The JSON text of `text` as a string literal, quotes included.
std::string json_string(const std::string& text);

// A request naming `files` (each written as a JSON string) with the given options object text,
// e.g. R"({"quality":80,"format":"png"})".
std::string request_json(const std::vector<std::string>& files, const std::string& options);

// One event line, read back by the strict pattern of the protocol: compact, the seven keys in
// order, every value of the type its event type gives it.
struct EventLine {
  std::string type;
  std::optional<std::uint64_t> current, total, input_bytes, output_bytes;
  std::optional<std::string> file;  // unescaped
  std::optional<std::string> code;
};

// The event on `line`, or nullopt when the line breaks the protocol in any way.
std::optional<EventLine> parse_event_line(const std::string& line);

// Standard output split at line feeds; fails the test when the text does not end with one.
std::vector<std::string> output_lines(const std::string& standard_output);

// The exact error and complete lines the engine prints.
std::string error_line(const std::string& code);
std::string complete_line(std::uint64_t current, std::uint64_t total);

// A picture of one colour, 8-bit RGB or RGBA.
image::Picture solid_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                std::uint8_t b, std::optional<std::uint8_t> alpha = std::nullopt);

// Writes `picture` as a PNG file (through the engine's own encoder); fails the test on error.
void write_png(const fs::path& path, const image::Picture& picture);

// The file's whole contents.
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);

// Decodes the file with the engine's decoder and reduces it to 8-bit RGBA, or nullopt.
std::optional<image::Picture> decode_rgba8(const fs::path& path);

// The pixel at (x, y) of an 8-bit RGBA picture, as "r,g,b,a" for readable failures.
std::string pixel_text(const image::Picture& rgba, std::uint32_t x, std::uint32_t y);

// A fixture of tests/fixtures by name.
fs::path fixture(const std::string& name);

// Gives every test a fresh scratch directory `dir`, removed afterwards; skips the test when the
// engine binary is not built.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path dir;
};

}  // namespace vantel::e2e
