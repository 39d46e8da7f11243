// Fuzz target for the watermark step: decoding a watermark file of any format, fitting it to the
// picture and drawing it with opacity at one of the corners.
//
// Input: a 6-byte prefix, then the watermark file's bytes.
//   0  the watermark file's format (its extension), modulo the number of extensions below
//   1  the picture's pixel layout, modulo the ten layouts
//   2  the picture's width minus one;  3  its height minus one
//   4  the position, modulo the four corners
//   5  the opacity: value / 200, so 0 to 1.275 (the step clamps what lies above 1)
// The file goes through the same path as in the engine: written to disk, read by name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "image/picture.h"
#include "pipeline/watermark_step.h"
#include "request/request.h"

namespace {

using namespace vantel;

constexpr std::size_t PREFIX_SIZE = 6;
constexpr const char* EXTENSIONS[] = {"png", "jpg", "gif", "webp", "tif", "tga", "dds",
                                      "bmp", "ico", "hdr", "exr", "pnm", "ff",  "qoi"};
constexpr std::size_t EXTENSION_COUNT = sizeof(EXTENSIONS) / sizeof(EXTENSIONS[0]);
constexpr const char* POSITIONS[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
constexpr int LAYOUT_COUNT = 10;

std::filesystem::path scratch_dir;

bool write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One directory per process, so that parallel fuzzing jobs never share a watermark file.
  char pattern[] = "/tmp/vantel-fuzz-watermark-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  scratch_dir = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < PREFIX_SIZE) return -1;
  const std::filesystem::path file =
      scratch_dir / (std::string("watermark.") + EXTENSIONS[data[0] % EXTENSION_COUNT]);
  if (!write_file(file, data + PREFIX_SIZE, size - PREFIX_SIZE)) std::abort();

  const auto layout = static_cast<image::PixelLayout>(data[1] % LAYOUT_COUNT);
  image::Picture picture = image::Picture::allocate(std::uint32_t{data[2]} + 1, std::uint32_t{data[3]} + 1, layout);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    // Float layouts get small finite values from this pattern too.
    picture.pixels.data()[i] = static_cast<std::uint8_t>(i * 37 % 61);
  }
  const request::Watermark watermark{.type = "image",
                                     .value = file.string(),
                                     .opacity = static_cast<float>(data[5]) / 200.0f,
                                     .position = POSITIONS[data[4] % 4]};
  try {
    pipeline::apply_watermark(picture, watermark);
  } catch (const std::bad_alloc&) {
    // The engine turns running out of memory into a failed file.
  }
  return 0;
}
