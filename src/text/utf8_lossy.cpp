/*
 * Gives lossy UTF-8 views built only on decode_utf8_step: each function walks the bytes one step
 * at a time. utf8_lossy decodes everything to code points before encoding them again, so valid
 * input comes back unchanged, as each scalar re-encodes to its own bytes.
 */
#include "text/utf8_lossy.h"

#include "text/utf8.h"

namespace vantel::text {

std::size_t valid_utf8_prefix_length(std::string_view bytes) {
  std::size_t position = 0;
  while (position < bytes.size()) {
    const Utf8Step step = decode_utf8_step(bytes, position);
    if (!step.valid) break;
    position += step.length;
  }
  return position;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string code_points;
  for (std::size_t position = 0; position < bytes.size();) {
    const Utf8Step step = decode_utf8_step(bytes, position);
    code_points += step.scalar;
    position += step.length;
  }
  return code_points;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  for (char32_t code_point : decode_utf8_lossy(bytes)) append_utf8(text, code_point);
  return text;
}

std::size_t utf8_length(std::string_view bytes) { return decode_utf8_lossy(bytes).size(); }

}  // namespace vantel::text
