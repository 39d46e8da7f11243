#include "request/request_reader.h"

#include <array>
#include <optional>

#include "request/json_messages.h"
#include "request/json_value_readers.h"
#include "request/record_form.h"
#include "request/step_records_reader.h"

namespace vantel::request {
namespace {

constexpr std::array<RecordField, 2> REQUEST_FIELDS{{{"files", true}, {"options", true}}};
constexpr RecordShape REQUEST_SHAPE{"struct Request", "struct Request with 2 elements", REQUEST_FIELDS};

constexpr std::array<RecordField, 5> OPTIONS_FIELDS{
    {{"quality", true}, {"format", true}, {"resize", false}, {"watermark", false}, {"rename", false}}};
constexpr RecordShape OPTIONS_SHAPE{"struct Options", "struct Options with 5 elements", OPTIONS_FIELDS};

std::optional<OutputFormat> format_named(std::string_view name) {
  if (name == "jpg") return OutputFormat::jpg;
  if (name == "png") return OutputFormat::png;
  if (name == "webp") return OutputFormat::webp;
  return std::nullopt;
}

// With the cursor just behind the opening quote of a format name: the format it names, or the
// unknown-variant error behind the closing quote.
JsonResult<OutputFormat> read_format_name(JsonReader& reader) {
  auto name = reader.read_string();
  if (!name) return std::unexpected(std::move(name.error()));
  if (auto format = format_named(*name)) return *format;
  return std::unexpected(reader.error_at_cursor(unknown_format_message(*name)));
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

}  // namespace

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

JsonResult<Options> read_options(JsonReader& reader) {
  Options options;
  auto read = read_record(reader, OPTIONS_SHAPE, [&](std::size_t index) -> JsonResult<void> {
    switch (index) {
      case 0: return store_field(json_read_u8(reader), options.quality);
      case 1: return store_field(read_output_format(reader), options.format);
      case 2: return store_field(json_read_optional(reader, read_resize), options.resize);
      case 3: return store_field(json_read_optional(reader, read_watermark), options.watermark);
      default: return store_field(json_read_optional(reader, read_rename), options.rename);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return options;
}

std::expected<Request, JsonError> read_request(std::string_view text) {
  JsonReader reader(text);
  Request request;
  auto read = read_record(reader, REQUEST_SHAPE, [&](std::size_t index) -> JsonResult<void> {
    if (index == 0) return store_field(json_read_path_list(reader), request.files);
    return store_field(read_options(reader), request.options);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (auto end = reader.expect_end_of_text(); !end) return std::unexpected(std::move(end.error()));
  return request;
}

}  // namespace vantel::request
