/*
 * Walks JSON text forward with one byte cursor and builds positioned errors from that cursor. A
 * scratch buffer holds either the unescaped text of the last string read or, while a value is
 * skipped, the stack of open brackets. Strings and numbers are first walked for their grammar
 * (walk_string, walk_number). read_number then classifies the walked bytes as exact integers or
 * floats parsed by from_chars. next_key, next_element, end_object and end_array are the steps a
 * caller takes around each entry. skip_value steps over unwanted values of any depth without
 * recursion.
 */
#include "request/json_reader.h"

#include <array>
#include <charconv>
#include <limits>

#include "request/json_messages.h"
#include "text/utf8.h"

namespace vantel::request {
namespace {

constexpr bool is_whitespace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }
constexpr bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// Bytes that end a run of plain string content: the quote, the backslash and the controls.
constexpr std::array<bool, 256> STRING_STOPS = [] {
  // Zero-initialised, so only the bytes set below stop a run. Bytes 0x80 and up pass as plain
  // content and are not checked as UTF-8 here.
  std::array<bool, 256> stops{};
  for (int byte = 0; byte < 0x20; ++byte) stops[byte] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}();

// The byte a one-letter escape stands for, or 0 for a letter that is no such escape.
char unescaped_byte(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return '\0';
  }
}

// -1 marks a non-hex byte. read_hex_escape folds it in as 0 and reports the fault only after all
// four bytes.
int hex_value(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Exponent digits accumulate up to this bound, and the first digit past it ends the loop. The
// int64 accumulator therefore stays below about 2.2e10 and cannot overflow.
constexpr std::int64_t LARGEST_EXPONENT = std::numeric_limits<std::int32_t>::max();
// 2^63, the magnitude of INT64_MIN: the one negative int64 whose magnitude has no positive int64.
constexpr std::uint64_t LARGEST_NEGATIVE_MAGNITUDE = std::uint64_t{1} << 63;

}  // namespace

// The floating case breaks out to the shared return below, so any kind not returned in the switch
// is described as a float.
std::string JsonNumber::describe() const {
  switch (kind) {
    case Kind::unsigned_integer: return describe_unsigned(unsigned_value);
    case Kind::negative_integer: return describe_negative(negative_value);
    case Kind::floating: break;
  }
  return describe_float(float_value);
}

JsonReader::JsonReader(std::string_view text) : text_(text) {}

std::optional<char> JsonReader::peek_after_whitespace() {
  while (!at_end() && is_whitespace(text_[cursor_])) ++cursor_;
  if (at_end()) return std::nullopt;
  return text_[cursor_];
}

JsonError JsonReader::error_behind_cursor(std::string_view message) const {
  // The offset one past the cursor puts the column on the byte's own 1-based place. With "ab" and
  // the cursor on b (offset 1), the column is 2.
  return JsonError::at_offset(text_, at_end() ? text_.size() : cursor_ + 1, std::string(message));
}

JsonError JsonReader::error_at_cursor(std::string_view message) const {
  return JsonError::at_offset(text_, cursor_, std::string(message));
}

JsonError JsonReader::with_cursor_position(JsonError error) const {
  // A position set earlier is kept, so the place of the first fault wins over wherever the cursor
  // stops afterwards.
  if (error.has_position()) return error;
  return JsonError::at_offset(text_, cursor_, std::move(error.message));
}

JsonResult<void> JsonReader::read_word_rest(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return std::unexpected(error_at_cursor(EOF_IN_VALUE));
    // The differing byte is consumed before the error is built, so the error lands just behind it.
    // For "nul!" the error is at column 4.
    if (text_[cursor_++] != expected) return std::unexpected(error_at_cursor(EXPECTED_IDENT));
  }
  return {};
}

// ---- strings ----

JsonResult<std::string_view> JsonReader::read_string() { return walk_string(StringUse::keep); }

// While no escape has appeared, the result is a view of the request text itself. Only the first
// backslash switches to copying into scratch_, so strings without escapes cost no copy.
JsonResult<std::string_view> JsonReader::walk_string(StringUse use) {
  std::size_t run_start = cursor_;
  bool unescaped = false;  // whether the text so far lives in the scratch buffer
  for (;;) {
    while (!at_end() && !STRING_STOPS[static_cast<unsigned char>(text_[cursor_])]) ++cursor_;
    // The cursor has run past every byte, so the EOF error stands at the text's length.
    if (at_end()) return std::unexpected(error_at_cursor(EOF_IN_STRING));
    char stop = text_[cursor_];
    if (stop == '"') {
      std::string_view run = text_.substr(run_start, cursor_ - run_start);
      ++cursor_;
      if (!unescaped) return run;
      // The last run after the final escape joins the copied text. The returned view into scratch_
      // lasts until the next read or skip overwrites it.
      scratch_.append(run);
      return std::string_view(scratch_);
    }
    if (stop == '\\') {
      // A skipped string copies nothing, which leaves scratch_ intact as skip_value's bracket
      // stack.
      if (use == StringUse::keep) {
        if (!unescaped) {
          scratch_.clear();
          unescaped = true;
        }
        scratch_.append(text_.substr(run_start, cursor_ - run_start));
      }
      ++cursor_;
      if (auto escape = walk_escape(use); !escape) return std::unexpected(std::move(escape.error()));
      // Plain bytes resume where walk_escape left the cursor.
      run_start = cursor_;
      continue;
    }
    // Only a control byte gets here. Stepping over it first places the error behind it: a raw tab
    // right after an opening quote at offset 0 fails at column 2.
    ++cursor_;
    return std::unexpected(error_at_cursor(CONTROL_CHARACTER_IN_STRING));
  }
}

JsonResult<void> JsonReader::walk_escape(StringUse use) {
  if (at_end()) return std::unexpected(error_at_cursor(EOF_IN_STRING));
  char letter = text_[cursor_++];
  if (letter != 'u') {
    char byte = unescaped_byte(letter);
    // The letter is already consumed, so an unknown escape such as \x is reported just behind the
    // x.
    if (byte == '\0') return std::unexpected(error_at_cursor(INVALID_ESCAPE));
    if (use == StringUse::keep) scratch_ += byte;
    return {};
  }

  auto first = read_hex_escape();
  if (!first) return std::unexpected(std::move(first.error()));
  // A skipped string is never used, so a lone surrogate in it does no harm.
  if (use == StringUse::skip) return {};
  char32_t unit = *first;
  // A trailing half with no leading half before it is refused, with the same message as a leading
  // half left unpaired.
  if (unit >= 0xDC00 && unit <= 0xDFFF) return std::unexpected(error_at_cursor(LONE_LEADING_SURROGATE));
  if (unit < 0xD800 || unit > 0xDBFF) {
    text::append_utf8(scratch_, unit);
    return {};
  }
  // A leading surrogate: its trailing half must follow as a second \u escape at once.
  for (char expected : {'\\', 'u'}) {
    if (at_end()) return std::unexpected(error_at_cursor(EOF_IN_STRING));
    if (text_[cursor_++] != expected) return std::unexpected(error_at_cursor(UNEXPECTED_END_OF_HEX_ESCAPE));
  }
  auto second = read_hex_escape();
  if (!second) return std::unexpected(std::move(second.error()));
  if (*second < 0xDC00 || *second > 0xDFFF) return std::unexpected(error_at_cursor(LONE_LEADING_SURROGATE));
  text::append_utf8(scratch_, 0x10000 + ((unit - 0xD800) << 10) + (*second - 0xDC00));
  return {};
}

JsonResult<std::uint16_t> JsonReader::read_hex_escape() {
  // With fewer than four bytes left, the cursor jumps to the end, so the EOF error stands at the
  // text's length whatever those bytes are.
  if (text_.size() - cursor_ < 4) {
    cursor_ = text_.size();
    return std::unexpected(error_at_cursor(EOF_IN_STRING));
  }
  int value = 0;
  bool all_hex = true;
  // All four bytes are read before any check, so a bad digit anywhere is reported behind the
  // fourth byte, not at the bad one.
  for (int i = 0; i < 4; ++i) {
    int digit = hex_value(text_[cursor_ + i]);
    all_hex = all_hex && digit >= 0;
    value = value * 16 + (digit < 0 ? 0 : digit);
  }
  cursor_ += 4;
  if (!all_hex) return std::unexpected(error_at_cursor(INVALID_ESCAPE));
  return static_cast<std::uint16_t>(value);
}

// ---- numbers ----

JsonResult<JsonReader::NumberBytes> JsonReader::walk_number(std::string_view eof_message) {
  // Records where each part lies without converting anything. read_number and skip_value share it
  // and differ only in the EOF message they pass.
  NumberBytes bytes;
  bytes.negative = peek_or_nul() == '-';
  if (bytes.negative) ++cursor_;

  // A lone "-" at the end of the text fails with the caller's EOF message.
  if (at_end()) return std::unexpected(error_at_cursor(eof_message));
  bytes.integer_begin = cursor_;
  const char lead = text_[cursor_++];
  // A leading zero may not be followed by another digit. "01" at the start of a line fails behind
  // the 1, at column 2.
  if (lead == '0') {
    if (is_digit(peek_or_nul())) return std::unexpected(error_behind_cursor(INVALID_NUMBER));
  } else if (lead >= '1' && lead <= '9') {
    while (is_digit(peek_or_nul())) ++cursor_;
  } else {
    // The bad lead byte was consumed, so "-x" is refused just behind the x.
    return std::unexpected(error_at_cursor(INVALID_NUMBER));
  }
  bytes.integer_end = cursor_;

  if (peek_or_nul() == '.') {
    ++cursor_;
    bytes.fraction_begin = cursor_;
    while (is_digit(peek_or_nul())) ++cursor_;
    bytes.fraction_end = cursor_;
    // A point with no digits after it: "1." at the end of the text fails with the EOF message,
    // "1.x" with invalid number.
    if (bytes.fraction_begin == bytes.fraction_end) {
      return std::unexpected(error_behind_cursor(at_end() ? eof_message : INVALID_NUMBER));
    }
  }

  if (peek_or_nul() == 'e' || peek_or_nul() == 'E') {
    ++cursor_;
    // The sign is optional. exponent_negative stays false both for "+" and for no sign.
    if (peek_or_nul() == '+' || peek_or_nul() == '-') bytes.exponent_negative = text_[cursor_++] == '-';
    if (at_end()) return std::unexpected(error_at_cursor(eof_message));
    bytes.exponent_begin = cursor_;
    // The first exponent byte is consumed before the digit test, so "1ex" is refused just behind
    // the x.
    if (!is_digit(text_[cursor_++])) return std::unexpected(error_at_cursor(INVALID_NUMBER));
    while (is_digit(peek_or_nul())) ++cursor_;
    bytes.exponent_end = cursor_;
  }
  return bytes;
}

JsonResult<JsonNumber> JsonReader::read_number() {
  const std::size_t start = cursor_;
  auto walked = walk_number(EOF_IN_VALUE);
  if (!walked) return std::unexpected(std::move(walked.error()));
  const NumberBytes& bytes = *walked;
  const bool negative = bytes.negative;

  // The magnitude is kept exactly while it fits in 64 bits; the digit counts let an out-of-range
  // float be told apart as too large or too small.
  std::uint64_t magnitude = 0;
  bool magnitude_overflow = false;
  // A leading zero means the integer part is just "0", so the mantissa is nonzero only if the
  // fraction below has a nonzero digit.
  bool nonzero_mantissa = text_[bytes.integer_begin] != '0';
  std::int64_t integer_digits = 0;   // from the first nonzero digit on
  std::int64_t fraction_zeros = 0;   // zeros after the point before the first nonzero digit
  if (nonzero_mantissa) {
    for (std::size_t at = bytes.integer_begin; at < bytes.integer_end; ++at) {
      auto digit = static_cast<std::uint64_t>(text_[at] - '0');
      ++integer_digits;
      // magnitude * 10 + digit fits exactly when magnitude <= (max - digit) / 10. After the first
      // failure the magnitude freezes, but integer_digits keeps counting for the range test below.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        magnitude_overflow = true;
      } else if (!magnitude_overflow) {
        magnitude = magnitude * 10 + digit;
      }
    }
  }
  // Runs only while everything so far is zero: "0.0012" gives fraction_zeros 2 and stops at the 1.
  for (std::size_t at = bytes.fraction_begin; at < bytes.fraction_end && !nonzero_mantissa; ++at) {
    if (text_[at] == '0') {
      ++fraction_zeros;
    } else {
      nonzero_mantissa = true;
    }
  }

  std::int64_t exponent = 0;
  for (std::size_t at = bytes.exponent_begin; at < bytes.exponent_end; ++at) {
    exponent = exponent * 10 + (text_[at] - '0');
    if (exponent > LARGEST_EXPONENT) {
      // Past 2147483647 only a zero mantissa or a negative exponent still has a value: zero. The
      // error stands behind the digit that passed.
      if (nonzero_mantissa && !bytes.exponent_negative) {
        return std::unexpected(JsonError::at_offset(text_, at + 1, std::string(NUMBER_OUT_OF_RANGE)));
      }
      // The zero keeps the number's sign: "-1e-99999999999" gives -0.0.
      return JsonNumber{JsonNumber::Kind::floating, 0, 0, negative ? -0.0 : 0.0};
    }
  }
  if (bytes.exponent_negative) exponent = -exponent;

  // Only digits with neither a point nor an exponent count as integers, so "1.0" and "1e2" become
  // floats.
  const bool is_integer = bytes.fraction_begin == bytes.fraction_end && bytes.exponent_begin == bytes.exponent_end;
  if (is_integer && !magnitude_overflow) {
    if (!negative) return JsonNumber{JsonNumber::Kind::unsigned_integer, magnitude, 0, 0.0};
    // -0 has magnitude 0 and is left to the float path, which keeps its sign.
    if (magnitude != 0 && magnitude <= LARGEST_NEGATIVE_MAGNITUDE) {
      // INT64_MIN is built directly because negating 2^63 as an int64 would overflow.
      auto value = magnitude == LARGEST_NEGATIVE_MAGNITUDE ? std::numeric_limits<std::int64_t>::min()
                                                            : -static_cast<std::int64_t>(magnitude);
      return JsonNumber{JsonNumber::Kind::negative_integer, 0, value, 0.0};
    }
    // -0 and integers below -9223372036854775808 are floats.
  }

  // The number's own bytes are exactly the grammar from_chars reads, so it rounds them correctly.
  double value = 0.0;
  const char* first = text_.data() + start;
  const char* last = text_.data() + cursor_;
  auto [end, status] = std::from_chars(first, last, value);
  if (status == std::errc::result_out_of_range) {
    // This is the decimal exponent of the first nonzero digit. "123e400" gives 3 - 1 + 400 = 402,
    // an error behind the number. "0.001e-400" gives -400 - 2 - 1 = -403, so the value becomes a
    // signed zero.
    std::int64_t decimal_exponent = integer_digits > 0 ? integer_digits - 1 + exponent : exponent - fraction_zeros - 1;
    if (decimal_exponent > 0) return std::unexpected(error_at_cursor(NUMBER_OUT_OF_RANGE));
    value = negative ? -0.0 : 0.0;
  } else if (status != std::errc() || end != last) {
    return std::unexpected(error_at_cursor(INVALID_NUMBER));  // unreachable: the grammar was checked
  }
  return JsonNumber{JsonNumber::Kind::floating, 0, 0, value};
}

// ---- structure ----

JsonResult<void> JsonReader::read_colon() {
  auto next = peek_after_whitespace();
  if (!next) return std::unexpected(error_behind_cursor(EOF_IN_OBJECT));
  // The byte that is not a colon stays unconsumed; the error is placed just past it.
  if (*next != ':') return std::unexpected(error_behind_cursor(EXPECTED_COLON));
  ++cursor_;
  return {};
}

JsonResult<void> JsonReader::skip_value() {
  // The open brackets, innermost last. The scratch buffer is free here: nothing read before is
  // still needed, and a skipped string is never unescaped.
  std::string& open_brackets = scratch_;
  // Clearing here drops any unescaped string still held, so a view returned by an earlier
  // read_string is no longer valid.
  open_brackets.clear();
  for (;;) {
    // A value is due.
    auto next = peek_after_whitespace();
    if (!next) return std::unexpected(error_behind_cursor(EOF_IN_VALUE));
    // Set when a container was just entered: its close or its first value may follow, but not a
    // comma.
    bool opened = false;
    switch (*next) {
      case 'n': ++cursor_; if (auto r = read_word_rest("ull"); !r) return r; break;
      case 't': ++cursor_; if (auto r = read_word_rest("rue"); !r) return r; break;
      case 'f': ++cursor_; if (auto r = read_word_rest("alse"); !r) return r; break;
      case '"':
        ++cursor_;
        if (auto r = walk_string(StringUse::skip); !r) return std::unexpected(std::move(r.error()));
        break;
      case '[':
      case '{':
        // The opening byte is pushed; the matching closer is derived from it when checking
        // separators.
        open_brackets += *next;
        ++cursor_;
        opened = true;
        break;
      default:
        if (*next == '-' || is_digit(*next)) {
          // With INVALID_NUMBER as the EOF message, a skipped number cut off by the end says
          // invalid number rather than EOF while parsing a value.
          if (auto r = walk_number(INVALID_NUMBER); !r) return std::unexpected(std::move(r.error()));
          break;
        }
        // Any other byte starts no value. In "[,]" the comma reaches here and fails as expected
        // value.
        return std::unexpected(error_behind_cursor(EXPECTED_VALUE));
    }

    // Close every container that ends here; stop when the next value or key is due.
    bool after_value = !opened;
    for (;;) {
      if (open_brackets.empty()) return {};
      const char open = open_brackets.back();
      const char close = open == '[' ? ']' : '}';
      auto separator = peek_after_whitespace();
      if (!separator) return std::unexpected(error_behind_cursor(open == '[' ? EOF_IN_LIST : EOF_IN_OBJECT));
      // A closer counts as a finished value of the enclosing container, so "[[1]]" pops twice in
      // this loop before returning.
      if (*separator == close) {
        ++cursor_;
        open_brackets.pop_back();
        after_value = true;
        continue;
      }
      if (after_value) {
        if (*separator != ',') {
          return std::unexpected(
              error_behind_cursor(open == '[' ? EXPECTED_LIST_COMMA_OR_END : EXPECTED_OBJECT_COMMA_OR_END));
        }
        ++cursor_;
      }
      // Leaving the loop means another value is due, or a key inside an object. A trailing comma
      // as in "[1,]" then fails at the value step with expected value.
      break;
    }

    // Each object value is preceded by a key and a colon. The key is walked without copying so
    // that the bracket stack in scratch_ survives.
    if (open_brackets.back() == '{') {
      auto quote = peek_after_whitespace();
      if (!quote) return std::unexpected(error_behind_cursor(EOF_IN_OBJECT));
      if (*quote != '"') return std::unexpected(error_behind_cursor(KEY_MUST_BE_A_STRING));
      ++cursor_;
      if (auto key = walk_string(StringUse::skip); !key) return std::unexpected(std::move(key.error()));
      if (auto colon = read_colon(); !colon) return colon;
    }
  }
}

JsonResult<bool> JsonReader::next_key(bool& first) {
  auto next = peek_after_whitespace();
  if (!next) return std::unexpected(error_behind_cursor(EOF_IN_OBJECT));
  // The closing brace is left for end_object to consume.
  if (*next == '}') return false;
  if (first) {
    first = false;
  } else {
    if (*next != ',') return std::unexpected(error_behind_cursor(EXPECTED_OBJECT_COMMA_OR_END));
    ++cursor_;
    next = peek_after_whitespace();
  }
  // After a comma, the end of the text is reported as EOF while parsing a value rather than as an
  // object EOF.
  if (!next) return std::unexpected(error_behind_cursor(EOF_IN_VALUE));
  if (*next == '"') return true;
  // A brace right after a comma is a trailing comma. "{}" never gets here, because the first check
  // already returned false.
  if (*next == '}') return std::unexpected(error_behind_cursor(TRAILING_COMMA));
  return std::unexpected(error_behind_cursor(KEY_MUST_BE_A_STRING));
}

JsonResult<bool> JsonReader::next_element(bool& first) {
  auto next = peek_after_whitespace();
  if (!next) return std::unexpected(error_behind_cursor(EOF_IN_LIST));
  if (*next == ']') return false;
  if (first) {
    first = false;
    // The first element needs no comma; its own syntax is checked by whatever reads it.
    return true;
  }
  if (*next != ',') return std::unexpected(error_behind_cursor(EXPECTED_LIST_COMMA_OR_END));
  ++cursor_;
  next = peek_after_whitespace();
  if (!next) return std::unexpected(error_behind_cursor(EOF_IN_VALUE));
  if (*next == ']') return std::unexpected(error_behind_cursor(TRAILING_COMMA));
  return true;
}

void JsonReader::end_object() {
  // The optional compares unequal to '}' at the end of the text, so the cursor does not move
  // there.
  if (peek_after_whitespace() == '}') ++cursor_;
}

JsonResult<void> JsonReader::end_array() {
  auto next = peek_after_whitespace();
  if (!next) return std::unexpected(error_behind_cursor(EOF_IN_LIST));
  if (*next == ']') {
    ++cursor_;
    return {};
  }
  // Anything but the closer means elements remain. A comma followed by "]" is reported as trailing
  // comma; every other case is trailing characters, each behind the byte at the cursor.
  if (*next == ',') {
    ++cursor_;
    if (peek_after_whitespace() == ']') return std::unexpected(error_behind_cursor(TRAILING_COMMA));
  }
  return std::unexpected(error_behind_cursor(TRAILING_CHARACTERS));
}

JsonError JsonReader::invalid_type_error(std::string_view expecting) {
  // At the end of the text there is nothing to describe, so the error is expected value at the
  // text's length.
  if (at_end()) return error_behind_cursor(EXPECTED_VALUE);
  std::string found;
  const char lead = text_[cursor_];
  switch (lead) {
    case 'n':
    case 't':
    case 'f': {
      ++cursor_;
      std::string_view rest = lead == 'n' ? "ull" : lead == 't' ? "rue" : "alse";
      // A broken word returns its own syntax error instead of the type error.
      if (auto word = read_word_rest(rest); !word) return std::move(word.error());
      found = lead == 'n' ? std::string(DESCRIBE_NULL) : describe_bool(lead == 't');
      break;
    }
    case '"': {
      ++cursor_;
      // The description is built at once, before anything else can overwrite scratch_.
      auto text = read_string();
      if (!text) return std::move(text.error());
      found = describe_string(*text);
      break;
    }
    // Brackets and braces are not consumed, so the error stands at the opening byte itself.
    case '[': found = DESCRIBE_ARRAY; break;
    case '{': found = DESCRIBE_OBJECT; break;
    default: {
      if (lead != '-' && !is_digit(lead)) return error_behind_cursor(EXPECTED_VALUE);
      auto number = read_number();
      if (!number) return std::move(number.error());
      found = number->describe();
    }
  }
  // For a scalar the cursor is now past the value: "true" at the start of a line gives column 4.
  return error_at_cursor(invalid_type_message(found, expecting));
}

JsonResult<void> JsonReader::expect_end_of_text() {
  // Any byte other than white space fails, positioned just behind it.
  if (peek_after_whitespace()) return std::unexpected(error_behind_cursor(TRAILING_CHARACTERS));
  return {};
}

}  // namespace vantel::request
