/*
 * Reads one event line as a cursor over rest_: each method tries to consume one token from the
 * front and advances rest_ only when it succeeds, so a caller can try alternatives in turn. run_of
 * never refuses, consuming zero or more characters.
 */
#include "support/event_line_reader.h"

#include <charconv>

namespace vantel::testing {

bool EventLineReader::literal(std::string_view text) {
  if (!rest_.starts_with(text)) return false;
  rest_.remove_prefix(text.size());
  return true;
}

std::optional<std::uint64_t> EventLineReader::number() {
  std::size_t digits = 0;
  while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9') ++digits;
  // A leading zero is refused unless it is the whole number: "0" is accepted and "007" is not.
  if (digits == 0 || (digits > 1 && rest_[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + digits, value);
  // from_chars fails on values above 2^64 - 1, and rest_ is then left unchanged.
  if (error != std::errc{}) return std::nullopt;
  rest_.remove_prefix(digits);
  return value;
}

// Decodes a quoted string with JSON escapes; raw characters below 0x20 and unknown escapes are
// refused, bytes from 0x80 up are copied as they are, and an unterminated string is refused.
std::optional<std::string> EventLineReader::string() {
  // Work on a copy so that a refused string leaves the line untouched.
  std::string_view rest = rest_;
  if (!rest.starts_with('"')) return std::nullopt;
  rest.remove_prefix(1);
  std::string text;
  while (!rest.empty()) {
    const unsigned char c = rest.front();
    rest.remove_prefix(1);
    if (c == '"') {
      rest_ = rest;
      return text;
    }
    if (c < 0x20) return std::nullopt;
    if (c != '\\') {
      text += static_cast<char>(c);
      continue;
    }
    if (rest.empty()) return std::nullopt;
    const char kind = rest.front();
    rest.remove_prefix(1);
    switch (kind) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'b': text += '\b'; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'f': text += '\f'; break;
      case 'r': text += '\r'; break;
      case 'u': {
        // Only control characters are written as \u escapes: \u0000 to \u001f, in lower case.
        if (rest.size() < 4 || !rest.starts_with("00") || (rest[2] != '0' && rest[2] != '1')) return std::nullopt;
        const char low = rest[3];
        const bool digit = low >= '0' && low <= '9';
        if (!digit && !(low >= 'a' && low <= 'f')) return std::nullopt;
        text += static_cast<char>((rest[2] - '0') * 16 + (digit ? low - '0' : low - 'a' + 10));
        rest.remove_prefix(4);
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// For " x" with ' ' this returns 2 and leaves "x".
std::size_t EventLineReader::run_of(char c) {
  std::size_t count = 0;
  while (count < rest_.size() && rest_[count] == c) ++count;
  rest_.remove_prefix(count);
  return count;
}

}  // namespace vantel::testing
