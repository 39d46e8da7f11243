#include "text/path_text.h"

#include "text/utf8.h"

namespace vantel::text {

std::string native_to_text_lossy(std::string_view native) {
  std::string text;
  text.reserve(native.size());
  std::size_t offset = 0;
  while (offset < native.size()) {
    const Utf8Step step = decode_utf8_step(native, offset);
    if (step.valid) {
      text.append(native.substr(offset, step.length));
    } else {
      append_utf8(text, step.scalar);
    }
    offset += step.length;
  }
  return text;
}

std::string path_to_text_lossy(const std::filesystem::path& path) {
  return native_to_text_lossy(path.native());
}

}  // namespace vantel::text
