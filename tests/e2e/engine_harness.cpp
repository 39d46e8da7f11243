/*
 * Builds and runs the engine child process and supplies the helpers the end-to-end tests use to
 * check it. engine_environment and engine_spec turn an EngineStart into a ChildSpec for
 * VANTEL_CORE_BINARY, and run_engine feeds the request text that request_json and json_string
 * write to that child on standard input. What comes back is split by output_lines and read by
 * parse_event_line, which accepts a line only when it matches one of three exact patterns;
 * error_line and complete_line produce the exact text to compare against. Pictures are made with
 * solid_picture, stored through encode_png, and read back as 8-bit RGBA. EngineTest gives each
 * test a fresh mkdtemp directory and removes it in TearDown.
 */
#include "e2e/engine_harness.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "pipeline/picture_decoding.h"
#include "image/codecs/byte_sink.h"
#include "image/codecs/png_encoder.h"
#include "image/composite.h"
#include "support/event_line_reader.h"

namespace vantel::e2e {

std::vector<std::string> engine_environment(const EngineStart& start) {
  std::vector<std::string> environment;
  // Only a positive count adds VANTEL_THREADS, so threads 2 gives just "VANTEL_THREADS=2", while
  // zero or a negative count gives an empty list.
  if (start.threads > 0) environment.push_back("VANTEL_THREADS=" + std::to_string(start.threads));
  return environment;
}

testing::ChildSpec engine_spec(const std::string& output_arg, const EngineStart& start) {
  // output_arg goes unchanged as the single argument after --output, and the output naming tests
  // expect to see it again verbatim in progress lines.
  return testing::ChildSpec{.program = VANTEL_CORE_BINARY,
                            .arguments = {"process", "--output", output_arg},
                            .environment = engine_environment(start),
                            .working_directory = start.working_directory,
                            .output = start.output};
}

testing::ProgramRun run_engine(const std::string& output_arg, const std::string& request, const EngineStart& start) {
  return testing::run_child(engine_spec(output_arg, start), request);
}

std::string json_string(const std::string& text) {
  std::string quoted = "\"";
  // Iterating as unsigned char keeps bytes of 0x80 and above out of the c < 0x20 test, so UTF-8
  // multi-byte sequences are copied through unescaped.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string request_json(const std::vector<std::string>& files, const std::string& options) {
  // options is pasted in verbatim and must already be JSON object text; for example, files
  // {"a.png"} with options {} give {"files":["a.png"],"options":{}}.
  std::string text = "{\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += ',';
    text += json_string(files[i]);
  }
  return text + "],\"options\":" + options + "}";
}

namespace {

using testing::EventLineReader;

// Accepts only the exact compact shape of a progress event. Every literal chunk must match,
// including the key order and the closing "code":null}, and at_end rejects any trailing text. The
// first failing step short-circuits the chain, and the partly filled event is thrown away.
std::optional<EventLine> parse_progress(std::string_view line) {
  EventLineReader in(line);
  EventLine event;
  event.type = "progress";
  // Each assignment also tests the value it stores, so a value the reader cannot produce fails the
  // line at that key.
  if (!in.literal(R"({"type":"progress","current":)") || !(event.current = in.number()) ||
      !in.literal(R"(,"total":)") || !(event.total = in.number()) ||
      !in.literal(R"(,"input_bytes":)") || !(event.input_bytes = in.number()) ||
      !in.literal(R"(,"output_bytes":)") || !(event.output_bytes = in.number()) ||
      !in.literal(R"(,"file":)") || !(event.file = in.string()) ||
      !in.literal(R"(,"code":null})") || !in.at_end()) {
    return std::nullopt;
  }
  return event;
}

// An error event carries only a code: the four counts and the file must be literally null, and the
// code must be a string.
std::optional<EventLine> parse_error(std::string_view line) {
  EventLineReader in(line);
  EventLine event;
  event.type = "error";
  if (!in.literal(R"({"type":"error","current":null,"total":null,"input_bytes":null,"output_bytes":null,)"
                  R"("file":null,"code":)") ||
      !(event.code = in.string()) || !in.literal("}") || !in.at_end()) {
    return std::nullopt;
  }
  return event;
}

// A complete event has numbers for current and total, and every other key must be null, so a line
// carrying byte counts fails here.
std::optional<EventLine> parse_complete(std::string_view line) {
  EventLineReader in(line);
  EventLine event;
  event.type = "complete";
  if (!in.literal(R"({"type":"complete","current":)") || !(event.current = in.number()) ||
      !in.literal(R"(,"total":)") || !(event.total = in.number()) ||
      !in.literal(R"(,"input_bytes":null,"output_bytes":null,"file":null,"code":null})") || !in.at_end()) {
    return std::nullopt;
  }
  return event;
}

}  // namespace

// Tries the three shapes in turn; each one begins with a different "type" literal, so at most one
// can match, and a line that matches none gets nullopt from parse_complete.
std::optional<EventLine> parse_event_line(const std::string& line) {
  if (auto event = parse_progress(line)) return event;
  if (auto event = parse_error(line)) return event;
  return parse_complete(line);
}

std::vector<std::string> output_lines(const std::string& standard_output) {
  std::vector<std::string> lines;
  // Empty output gives no lines and skips the trailing line feed check.
  if (standard_output.empty()) return lines;
  // getline still returns a last line that has no line feed, so this check is what catches it;
  // using EXPECT lets the split go on after the failure.
  EXPECT_EQ(standard_output.back(), '\n') << "standard output does not end with a line feed";
  std::istringstream stream(standard_output);
  // getline drops each line feed, and because the text ends with one, no empty last element
  // appears: "a\nb\n" gives {"a","b"}.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The code is placed raw between the quotes, without json_string escaping, so the result matches
// the engine's line only for codes that need no escaping.
std::string error_line(const std::string& code) {
  return R"({"type":"error","current":null,"total":null,"input_bytes":null,"output_bytes":null,"file":null,"code":")" +
         code + "\"}";
}

std::string complete_line(std::uint64_t current, std::uint64_t total) {
  return R"({"type":"complete","current":)" + std::to_string(current) + ",\"total\":" + std::to_string(total) +
         R"(,"input_bytes":null,"output_bytes":null,"file":null,"code":null})";
}

image::Picture solid_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                std::uint8_t b, std::optional<std::uint8_t> alpha) {
  // A given alpha selects four channels per pixel and no alpha selects three; the loop writes one
  // pixel for each step of that many samples.
  const auto layout = alpha ? image::PixelLayout::rgba8 : image::PixelLayout::rgb8;
  image::Picture picture = image::Picture::allocate(width, height, layout);
  auto samples = picture.samples<std::uint8_t>();
  const std::size_t channels = alpha ? 4 : 3;
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    samples[i] = r;
    samples[i + 1] = g;
    samples[i + 2] = b;
    if (alpha) samples[i + 3] = *alpha;
  }
  return picture;
}

void write_png(const fs::path& path, const image::Picture& picture) {
  image::codecs::MemoryByteSink sink;
  // An ASSERT inside a void helper returns only from this function, so when encoding fails the
  // file is not written and the caller carries on, though the failure is recorded.
  ASSERT_TRUE(image::codecs::encode_png(picture, sink).has_value()) << path;
  const auto& bytes = sink.bytes();
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the file in binary mode through stream iterators; a file that cannot be opened gives an
  // empty string rather than a failure.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
  // trunc discards any old content; checking good() after the write catches both a failed open and
  // a short write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::optional<image::Picture> decode_rgba8(const fs::path& path) {
  auto picture = pipeline::decode_picture_file(path);
  if (!picture) return std::nullopt;
  return image::convert_to_rgba8(*picture);
}

std::string pixel_text(const image::Picture& rgba, std::uint32_t x, std::uint32_t y) {
  // Four bytes per pixel, so x = 10 starts at byte 40 of row y; x and y must lie inside the
  // picture.
  const std::uint8_t* p = rgba.row(y) + std::size_t{x} * 4;
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

fs::path fixture(const std::string& name) { return fs::path(VANTEL_FIXTURES_DIR) / name; }

void EngineTest::SetUp() {
  // mkdtemp replaces the six X characters in place, so this buffer itself becomes the path of the
  // created directory.
  std::string pattern = (fs::temp_directory_path() / "vantel-e2e-XXXXXX").string();
  // When creation fails, the ASSERT leaves dir empty, and TearDown takes that to mean there is
  // nothing to remove.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
}

void EngineTest::TearDown() {
  if (dir.empty()) return;
  std::error_code ignored;
  // Tests leave read-only directories behind at times; give the owner its rights back first.
  for (auto it = fs::recursive_directory_iterator(dir, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(dir, ignored);
}

}  // namespace vantel::e2e
