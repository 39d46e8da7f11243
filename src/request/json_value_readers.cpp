/*
 * Reads single typed JSON values from a JsonReader: unsigned integers of three widths, 32-bit
 * floats, booleans, strings and lists of paths. Each reader peeks past white space and checks the
 * first byte. A byte that cannot start the wanted kind fails with the invalid-type error;
 * otherwise the reader's number, word or string scanning takes over. The integer readers share
 * read_unsigned, which is given a bound, and the string and path-list readers share
 * read_string_value.
 */
#include "request/json_value_readers.h"

#include <cmath>
#include <limits>

#include "request/json_messages.h"

namespace vantel::request {
namespace {

// Reads a number, or fails with the invalid-type error for any other value.
JsonResult<JsonNumber> read_any_number(JsonReader& reader, std::string_view expecting) {
  auto next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_VALUE));
  // Only '-' or a digit can start a number, so read_number is reached only for such text; a quote
  // or a letter gets the invalid-type error.
  if (*next != '-' && (*next < '0' || *next > '9')) return std::unexpected(reader.invalid_type_error(expecting));
  return reader.read_number();
}

// Errors built here stand behind the number, where read_number left the cursor.
JsonResult<std::uint64_t> read_unsigned(JsonReader& reader, std::uint64_t largest, std::string_view expecting) {
  auto number = read_any_number(reader, expecting);
  if (!number) return std::unexpected(std::move(number.error()));
  switch (number->kind) {
    case JsonNumber::Kind::unsigned_integer:
      // An unsigned integer above `largest` falls through to the negative case, so both get the
      // invalid-value error; for example, 256 read as u8 does.
      if (number->unsigned_value <= largest) return number->unsigned_value;
      [[fallthrough]];
    case JsonNumber::Kind::negative_integer:
      return std::unexpected(reader.error_at_cursor(invalid_value_message(number->describe(), expecting)));
    // A float such as 1.5 is a different kind of value rather than an out-of-range integer, so it
    // gets the invalid-type error below.
    case JsonNumber::Kind::floating:
      break;
  }
  return std::unexpected(reader.error_at_cursor(invalid_type_message(number->describe(), expecting)));
}

}  // namespace

float round_to_f32(double value) {
  // Halfway between the largest float and the next power of two rounds to infinity (ties to even:
  // the largest float's mantissa is odd); converting such doubles directly is undefined in C++.
  constexpr double ROUNDS_TO_INFINITY = 0x1.ffffffp127;
  const float sign = std::signbit(value) ? -1.0f : 1.0f;
  // Doubles at or beyond the halfway point, for example 3.5e38, give an infinity of the value's
  // sign.
  if (std::fabs(value) >= ROUNDS_TO_INFINITY) return sign * std::numeric_limits<float>::infinity();
  // Between the largest float and the halfway point, the nearest float is the largest float
  // itself, so this range is clamped instead of converted.
  if (std::fabs(value) > std::numeric_limits<float>::max()) return sign * std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

JsonResult<std::uint8_t> json_read_u8(JsonReader& reader) {
  auto value = read_unsigned(reader, std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint8_t>(*value);
}

JsonResult<std::uint32_t> json_read_u32(JsonReader& reader) {
  auto value = read_unsigned(reader, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint32_t>(*value);
}

JsonResult<std::uint64_t> json_read_u64(JsonReader& reader) {
  // The full 64-bit range needs no narrowing; the error text names "usize".
  return read_unsigned(reader, std::numeric_limits<std::uint64_t>::max(), "usize");
}

JsonResult<float> json_read_f32(JsonReader& reader) {
  auto number = read_any_number(reader, "f32");
  if (!number) return std::unexpected(std::move(number.error()));
  switch (number->kind) {
    // Integers round straight to 32 bits, not through a double, which could round twice.
    case JsonNumber::Kind::unsigned_integer: return static_cast<float>(number->unsigned_value);
    case JsonNumber::Kind::negative_integer: return static_cast<float>(number->negative_value);
    case JsonNumber::Kind::floating: break;
  }
  return round_to_f32(number->float_value);
}

JsonResult<bool> json_read_bool(JsonReader& reader) {
  auto next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_VALUE));
  if (*next != 't' && *next != 'f') return std::unexpected(reader.invalid_type_error("a boolean"));
  // The first letter is consumed here, so read_word_rest checks only the remaining letters, for
  // example "rue" after 't'.
  reader.advance();
  auto word = reader.read_word_rest(*next == 't' ? "rue" : "alse");
  if (!word) return std::unexpected(std::move(word.error()));
  return *next == 't';
}

namespace {

JsonResult<std::string_view> read_string_value(JsonReader& reader, std::string_view expecting) {
  auto next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_VALUE));
  if (*next != '"') return std::unexpected(reader.invalid_type_error(expecting));
  // The opening quote is consumed first, because read_string starts just behind it.
  reader.advance();
  return reader.read_string();
}

}  // namespace

JsonResult<std::string> json_read_string(JsonReader& reader) {
  auto text = read_string_value(reader, "a string");
  if (!text) return std::unexpected(std::move(text.error()));
  return std::string(*text);
}

JsonResult<std::vector<std::filesystem::path>> json_read_path_list(JsonReader& reader) {
  auto next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_VALUE));
  if (*next != '[') return std::unexpected(reader.invalid_type_error("a sequence"));
  reader.advance();

  std::vector<std::filesystem::path> paths;
  bool first = true;
  for (;;) {
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // Elements have their own expecting text, so a non-string element's error names "path string"
    // rather than "a string".
    auto text = read_string_value(reader, "path string");
    if (!text) return std::unexpected(std::move(text.error()));
    paths.emplace_back(*text);
  }
  if (auto end = reader.end_array(); !end) return std::unexpected(std::move(end.error()));
  return paths;
}

}  // namespace vantel::request
