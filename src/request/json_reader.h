// JsonReader: the syntax layer under the request's record readers.
//
// It walks the request text once, forward only, with one byte cursor, and knows JSON's white space,
// words, strings, numbers, separators and the skipping of values that no record names. It builds
// the syntax errors with their positions; the record readers above it decide what a value means.
// One reader belongs to the one call that reads a request; it is not shared between threads.
//
// Positions follow four rules. "Behind" a byte: the offset just past it, so its column counts from 1.
// "End": the text's length. "At" a byte: its own offset. "Cursor": an error built without a position
// takes the cursor's offset once the record that raised it has run its end step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "request/json_error.h"

namespace vantel::request {

template <typename T>
using JsonResult = std::expected<T, JsonError>;

// A number as the request holds it. Integers keep their exact value; everything else is a float.
struct JsonNumber {
  enum class Kind : std::uint8_t { unsigned_integer, negative_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t unsigned_value = 0;  // kind unsigned_integer: 0 to 18446744073709551615
  std::int64_t negative_value = 0;   // kind negative_integer: -9223372036854775808 to -1
  double float_value = 0.0;          // kind floating: finite, sign kept also for zero

  // "integer `N`" or "floating point `F`", as the invalid-type and invalid-value messages show it.
  std::string describe() const;
};

class JsonReader {
 public:
  // `text` must outlive the reader and every string view the reader hands out.
  explicit JsonReader(std::string_view text);

  // Skips JSON white space (space, tab, line feed, carriage return); returns the byte at the
  // cursor, or nothing at the end of the text. The cursor stays on that byte.
  std::optional<char> peek_after_whitespace();
  // Steps over the byte at the cursor, which must exist.
  void advance() { ++cursor_; }
  std::size_t offset() const { return cursor_; }

  // An error positioned behind the byte at the cursor, or at the end of the text when the cursor
  // stands there.
  JsonError error_behind_cursor(std::string_view message) const;
  // An error positioned at the cursor itself: behind a byte just stepped over, or at a byte not
  // yet consumed.
  JsonError error_at_cursor(std::string_view message) const;
  // `error` unchanged when it has a position; otherwise positioned at the cursor.
  JsonError with_cursor_position(JsonError error) const;

  // After the first letter of null, true or false: checks that `rest` follows and steps over it.
  // Fails with "expected ident" behind the first differing byte, or "EOF while parsing a value".
  JsonResult<void> read_word_rest(std::string_view rest);

  // With the cursor just behind an opening quote: reads the string and steps over its closing
  // quote. Returns the unescaped text: a view into the request text when the string has no
  // escapes, otherwise into the scratch buffer, valid until the next string is read or a value is
  // skipped. Fails with the string syntax errors (control character, escapes, surrogates, EOF).
  JsonResult<std::string_view> read_string();

  // With the cursor on "-" or a digit: reads one number and classifies it. Fails with
  // "invalid number", "EOF while parsing a value" or "number out of range".
  JsonResult<JsonNumber> read_number();

  // Skips white space and steps over a colon; fails with "expected `:`" (behind the byte) or
  // "EOF while parsing an object".
  JsonResult<void> read_colon();

  // Skips white space and one value of any kind, nested to any depth, testing its syntax only
  // (numbers without range, strings without surrogate checks). Uses the scratch buffer as the
  // stack of open brackets, so depth costs no call stack.
  JsonResult<void> skip_value();

  // Inside an object, before each entry: skips white space and the comma between entries. Returns
  // true when a key follows (cursor on its opening quote), false when the object ends (cursor on
  // the closing brace, not consumed). `first` is true before the first entry and is cleared here.
  JsonResult<bool> next_key(bool& first);
  // Inside an array, before each element: as next_key, with "]" ending the array. Returns true when
  // an element follows (cursor on its first byte).
  JsonResult<bool> next_element(bool& first);

  // The end step of an object: skips white space and steps over a closing brace if one stands
  // there. Never fails; after an error only its movement of the cursor matters.
  void end_object();
  // The end step of an array: skips white space and steps over the closing bracket. Fails with
  // "trailing comma", "trailing characters" or "EOF while parsing a list".
  JsonResult<void> end_array();

  // The invalid-type error for the value at the cursor (white space already skipped): reads the
  // value to describe it and positions the error behind it, or at the bracket or brace of an
  // array or object, which are not read. A syntax error met while reading the value, or a byte that
  // starts no value ("expected value"), is returned instead.
  JsonError invalid_type_error(std::string_view expecting);

  // After the request: succeeds when only white space is left, else "trailing characters".
  JsonResult<void> expect_end_of_text();

 private:
  bool at_end() const { return cursor_ >= text_.size(); }
  // The byte at the cursor, or 0 at the end of the text.
  char peek_or_nul() const { return at_end() ? '\0' : text_[cursor_]; }

  // Whether a string walked is kept (unescaped into the scratch buffer, surrogate pairs checked) or
  // only stepped over, as a skipped value is: the scratch buffer then holds the bracket stack.
  enum class StringUse : std::uint8_t { keep, skip };
  // Where one number's parts stand in the text, as walk_number found them; each range is empty
  // when the part is absent.
  struct NumberBytes {
    bool negative = false;
    std::size_t integer_begin = 0, integer_end = 0;
    std::size_t fraction_begin = 0, fraction_end = 0;
    bool exponent_negative = false;
    std::size_t exponent_begin = 0, exponent_end = 0;  // the exponent's digits, sign excluded
  };

  JsonResult<std::string_view> walk_string(StringUse use);
  JsonResult<void> walk_escape(StringUse use);
  JsonResult<std::uint16_t> read_hex_escape();
  // With the cursor on "-" or a digit: steps over one number, checking its grammar only. A number
  // cut off by the end of the text fails with `eof_message`: a read number and a skipped one say
  // that differently.
  JsonResult<NumberBytes> walk_number(std::string_view eof_message);

  std::string_view text_;
  std::size_t cursor_ = 0;
  std::string scratch_;
};

}  // namespace vantel::request
