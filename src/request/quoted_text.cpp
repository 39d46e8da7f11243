#include "request/quoted_text.h"

#include <cstdint>

#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace vantel::request {
namespace {

void append_hex_escape(std::string& out, char32_t character) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  char reversed[8];
  int count = 0;
  do {
    reversed[count++] = DIGITS[character & 0xF];
    character >>= 4;
  } while (character != 0);
  out += "\\u{";
  while (count > 0) out += reversed[--count];
  out += '}';
}

}  // namespace

// A message is read by a person in a terminal or a log. A character that shows nothing of its own
// or fuses with the one before it would, printed raw, hide what the request really holds.
bool is_hidden_in_messages(char32_t character) {
  return text::is_not_printable(character) || text::has_grapheme_extend_property(character);
}

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte < 0x80) {
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            append_hex_escape(out, byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++at;
      continue;
    }
    const text::Utf8Step step = text::decode_utf8_step(text, at);
    if (step.valid && is_hidden_in_messages(step.scalar)) {
      append_hex_escape(out, step.scalar);
    } else {
      out.append(text.substr(at, step.length));  // an ill-formed sequence is copied unchanged
    }
    at += step.length;
  }
  out += '"';
  return out;
}

}  // namespace vantel::request
