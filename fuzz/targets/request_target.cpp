// Fuzz target for the request reader. The input is the request text; text that is not valid
// UTF-8 is skipped, because the engine refuses it before the reader sees it. A fault must come
// back as an error with its position, never as a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "request/request_reader.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vantel::text::is_valid_utf8(text)) return -1;  // keeps such inputs out of the corpus
  auto request = vantel::request::read_request(text);
  if (!request) {
    const std::string message = request.error().to_text();
    asm volatile("" : : "r"(message.size()));
  }
  return 0;
}
