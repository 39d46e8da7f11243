#include "request/request_reader.h"

#include <optional>
#include <string>

#include "request/json_messages.h"
#include "request/json_value_readers.h"
#include "request/output_formats.h"
#include "request/record_form.h"
#include "request/step_records_reader.h"

namespace vantel::request {
namespace {

// "`jpg`, `png`, `webp`": every format's name, for the message of an unknown one.
std::string format_names() {
  std::string names;
  for (const OutputFormatTraits& traits : output_formats()) {
    if (!names.empty()) names += ", ";
    names += '`';
    names += traits.name;
    names += '`';
  }
  return names;
}

// With the cursor just behind the opening quote of a format name: the format it names, or the
// unknown-variant error behind the closing quote.
JsonResult<OutputFormat> read_format_name(JsonReader& reader) {
  auto name = reader.read_string();
  if (!name) return std::unexpected(std::move(name.error()));
  if (auto format = format_named(*name)) return *format;
  return std::unexpected(reader.error_at_cursor(unknown_format_message(*name, format_names())));
}

// The object form {"png": null}, with the cursor just behind its opening brace.
JsonResult<OutputFormat> read_format_object(JsonReader& reader) {
  auto next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_OBJECT));
  if (*next == '}') return std::unexpected(reader.error_behind_cursor(EXPECTED_VALUE));
  if (*next != '"') return std::unexpected(reader.error_behind_cursor(KEY_MUST_BE_A_STRING));
  reader.advance();
  auto format = read_format_name(reader);
  if (!format) return format;
  if (auto colon = reader.read_colon(); !colon) return std::unexpected(std::move(colon.error()));

  next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_VALUE));
  if (*next != 'n') return std::unexpected(reader.invalid_type_error("unit"));
  reader.advance();
  if (auto word = reader.read_word_rest("ull"); !word) return std::unexpected(std::move(word.error()));

  // Unlike every other message, the one for a second entry stands at the offending byte itself.
  next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_at_cursor(EOF_IN_OBJECT));
  if (*next != '}') return std::unexpected(reader.error_at_cursor(EXPECTED_VALUE));
  reader.advance();
  return format;
}

// Reads an OutputFormat at the cursor: the string "jpg", "png" or "webp", or an object whose single
// key is one of those names and whose value is null. Any other name fails with the unknown-variant
// error behind its closing quote; a value that is neither a string nor an object with
// "expected value".
JsonResult<OutputFormat> read_output_format(JsonReader& reader) {
  auto next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_VALUE));
  if (*next == '"') {
    reader.advance();
    return read_format_name(reader);
  }
  if (*next == '{') {
    reader.advance();
    return read_format_object(reader);
  }
  return std::unexpected(reader.error_behind_cursor(EXPECTED_VALUE));
}

constexpr RecordForm OPTIONS_FORM("struct Options", {
    field<&Options::quality, json_read_u8>("quality"),
    field<&Options::format, read_output_format>("format"),
    field<&Options::resize, read_resize>("resize"),
    field<&Options::watermark, read_watermark>("watermark"),
    field<&Options::rename, read_rename>("rename"),
});

JsonResult<Options> read_options(JsonReader& reader) { return OPTIONS_FORM.read(reader); }

constexpr RecordForm REQUEST_FORM("struct Request", {
    field<&Request::files, json_read_path_list>("files"),
    field<&Request::options, read_options>("options"),
});

}  // namespace

std::expected<Request, JsonError> read_request(std::string_view text) {
  JsonReader reader(text);
  auto request = REQUEST_FORM.read(reader);
  if (!request) return request;
  if (auto end = reader.expect_end_of_text(); !end) return std::unexpected(std::move(end.error()));
  return request;
}

}  // namespace vantel::request
