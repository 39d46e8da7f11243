#include "pipeline/process_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "image/codecs/byte_sink.h"
#include "image/codecs/png_encoder.h"
#include "image/composite.h"
#include "image/output_file.h"
#include "image/picture.h"
#include "pipeline/picture_decoding.h"
#include "support/recording_sink.h"
#include "system/console.h"

namespace vantel::pipeline {
namespace {

namespace fs = std::filesystem;
using image::Picture;
using image::PixelLayout;

using testing::RecordingSink;

// While alive, writes that would take a regular file past `bytes` fail with EFBIG (SIGXFSZ is
// ignored so the failure comes back from write()). The way to make a real output file fail
// halfway without a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t saved_handler_ = SIG_DFL;
};

// A picture that PNG cannot squeeze much: its encoding spans many output buffers.
Picture noisy_picture() {
  Picture picture = Picture::allocate(160, 160, PixelLayout::rgb8);
  std::uint32_t state = 12345;
  for (std::uint8_t& sample : picture.samples<std::uint8_t>()) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<std::uint8_t>(state >> 24);
  }
  return picture;
}

// A picture whose encoding fits in one output buffer.
Picture small_picture() {
  Picture picture = Picture::allocate(6, 4, PixelLayout::rgb8);
  auto samples = picture.samples<std::uint8_t>();
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  return picture;
}

std::string png_bytes(const Picture& picture) {
  image::codecs::MemoryByteSink sink;
  if (!image::codecs::encode_png(picture, sink)) throw std::runtime_error("encode_png failed");
  return {sink.bytes().begin(), sink.bytes().end()};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

enum class Input { small_png, noisy_png, damaged };

// What the output path holds after the call.
enum class Disk {
  old_content,      // the file that was there before, untouched
  empty,            // created or emptied, nothing written
  limit_prefix,     // the first file_size_limit bytes of the encoding
  whole_encoding,   // the complete PNG
};

struct Case {
  const char* name;
  Input input;
  std::optional<request::Resize> resize;
  std::optional<rlim_t> file_size_limit;  // fails writes past this many bytes
  std::string code;                       // empty: the file is written
  Disk disk;
};

// Every case converts in/photo.png into out/photo.png with the format png, on a batch whose
// done_counter stands at 2 of 7, and finds an older out/photo.png in place.
TEST(ProcessFile, OutcomeEventCounterAndDiskForEachWayAFileEnds) {
  const Case cases[] = {
      {"written", Input::noisy_png, std::nullopt, std::nullopt, "", Disk::whole_encoding},
      {"decode failure", Input::damaged, std::nullopt, std::nullopt, "image.unreadable", Disk::old_content},
      {"encoder refuses the size", Input::noisy_png, request::Resize{.width = 0, .height = 10, .keep_aspect = false},
       std::nullopt, "output.unwritable", Disk::empty},
      // The first full buffer fits under the limit, the next write while encoding does not.
      {"failing write while encoding", Input::noisy_png, std::nullopt, image::OUTPUT_BUFFER_SIZE,
       "output.unwritable", Disk::limit_prefix},
      // The whole encoding waits in the buffer; only closing writes it, and that write fails.
      {"failing final flush", Input::small_png, std::nullopt, 10, "output.unwritable", Disk::limit_prefix},
  };

  const std::string noisy_png = png_bytes(noisy_picture());
  const std::string small_png = png_bytes(small_picture());
  ASSERT_GT(noisy_png.size(), 4 * image::OUTPUT_BUFFER_SIZE);
  ASSERT_LT(small_png.size(), image::OUTPUT_BUFFER_SIZE);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = (fs::temp_directory_path() / "vantel_process_file_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    const fs::path input = dir / "in" / "photo.png";
    const fs::path output = dir / "out" / "photo.png";
    const std::string input_bytes = c.input == Input::damaged     ? std::string("not a picture")
                                    : c.input == Input::small_png ? small_png
                                                                  : noisy_png;
    write_file(input, input_bytes);
    write_file(output, "older content");

    const request::Options options{.quality = 90,
                                   .format = request::OutputFormat::png,
                                   .resize = c.resize,
                                   .watermark = std::nullopt,
                                   .rename = std::nullopt};
    const fs::path output_dir = dir / "out";
    std::atomic<std::uint64_t> done_counter{2};
    RecordingSink events;
    WatermarkCache watermark_cache{fs::path()};
    const BatchContext context{.options = options,
                               .output_dir = output_dir,
                               .watermark_cache = watermark_cache,
                               .done_counter = done_counter,
                               .total = 7,
                               .event_sink = events};

    std::optional<FileOutcome> outcome;
    {
      std::optional<FileSizeLimit> limit;
      if (c.file_size_limit) limit.emplace(*c.file_size_limit);
      outcome = process_file(context, 4, input);
    }

    if (c.code.empty()) {
      ASSERT_TRUE(std::holds_alternative<FileWritten>(*outcome)) << std::get<EngineError>(*outcome).short_form();
      const FileWritten written = std::get<FileWritten>(*outcome);
      EXPECT_EQ(written.input_bytes, input_bytes.size());
      EXPECT_EQ(written.output_bytes, noisy_png.size());
      EXPECT_EQ(events.bytes, R"({"type":"progress","current":3,"total":7,"input_bytes":)" +
                                  std::to_string(input_bytes.size()) + R"(,"output_bytes":)" +
                                  std::to_string(noisy_png.size()) + R"(,"file":")" + output.string() +
                                  R"(","code":null})" + "\n");
      EXPECT_EQ(done_counter.load(), 3u);
    } else {
      ASSERT_TRUE(std::holds_alternative<EngineError>(*outcome));
      const EngineError& error = std::get<EngineError>(*outcome);
      EXPECT_EQ(error.short_form(), c.code);
      EXPECT_TRUE(error.causes().empty());  // the lower-level reason is dropped
      EXPECT_EQ(events.bytes, "");
      EXPECT_EQ(done_counter.load(), 2u);
    }

    const std::string encoding = c.input == Input::small_png ? small_png : noisy_png;
    const std::string on_disk = read_file(output);
    switch (c.disk) {
      case Disk::old_content: EXPECT_EQ(on_disk, "older content"); break;
      case Disk::empty: EXPECT_EQ(on_disk, ""); break;
      case Disk::limit_prefix: EXPECT_EQ(on_disk, encoding.substr(0, *c.file_size_limit)); break;
      case Disk::whole_encoding: EXPECT_EQ(on_disk, encoding); break;
    }
    EXPECT_EQ(read_file(input), input_bytes);
    fs::remove_all(dir);
  }
}

// A picture of one colour.
Picture solid_picture(std::uint32_t width, std::uint32_t height, image::Rgba8 colour) {
  Picture picture = Picture::allocate(width, height, PixelLayout::rgba8);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) image::put_pixel_rgba8(picture, x, y, colour);
  return picture;
}

// Workers converting a batch of pictures of different sizes share one watermark cache: the
// watermark file is read once, whether it can be decoded or not, and not at all when no input
// decodes.
TEST(ProcessFile, ABatchReadsItsWatermarkOnceWhenAPictureFirstNeedsIt) {
  const image::Rgba8 gray{90, 90, 90, 255};
  const image::Rgba8 red{255, 0, 0, 255};
  struct BatchCase {
    const char* name;
    bool readable_mark;
    bool inputs_decode;
    int expected_loads;
  };
  const BatchCase cases[] = {
      {"readable watermark", true, true, 1},
      {"unreadable watermark", false, true, 1},
      {"no input decodes", true, false, 0},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = (fs::temp_directory_path() / "vantel_process_file_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "out");
    const fs::path mark = dir / "mark.png";
    write_file(mark, c.readable_mark ? png_bytes(solid_picture(50, 30, red)) : std::string("not a picture"));

    constexpr std::uint32_t FILES = 12;
    std::vector<fs::path> inputs;
    for (std::uint32_t i = 0; i < FILES; ++i) {
      inputs.push_back(dir / ("in" + std::to_string(i) + ".png"));
      write_file(inputs.back(), c.inputs_decode ? png_bytes(solid_picture(40 + 9 * i, 130 - 7 * i, gray)) : "damaged");
    }

    const request::Options options{.quality = 90,
                                   .format = request::OutputFormat::png,
                                   .resize = std::nullopt,
                                   .watermark = request::Watermark{"image", mark.string(), 1.0f, "top-left"},
                                   .rename = std::nullopt};
    const fs::path output_dir = dir / "out";
    std::atomic<std::uint64_t> done_counter{0};
    RecordingSink events;
    std::atomic<int> loads{0};
    WatermarkCache watermark_cache(mark, [&](const fs::path& path) {
      ++loads;
      return decode_watermark_file(path);
    });
    const BatchContext context{.options = options,
                               .output_dir = output_dir,
                               .watermark_cache = watermark_cache,
                               .done_counter = done_counter,
                               .total = FILES,
                               .event_sink = events};

    std::atomic<std::uint32_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
      workers.emplace_back([&] {
        for (std::uint32_t i = next++; i < FILES; i = next++) (void)process_file(context, i, inputs[i]);
      });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(loads, c.expected_loads);

    if (c.inputs_decode) {
      for (std::uint32_t i = 0; i < FILES; ++i) {
        const auto written = decode_picture_file(output_dir / inputs[i].filename());
        ASSERT_TRUE(written.has_value()) << i;
        EXPECT_EQ(image::get_pixel_rgba8(*written, 20, 20), c.readable_mark ? red : gray) << i;
      }
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace vantel::pipeline
