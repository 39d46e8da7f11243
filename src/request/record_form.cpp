#include "request/record_form.h"

#include <string>

#include "request/json_messages.h"

namespace vantel::request {
namespace {

// "struct Resize with 3 elements": what a short array form is measured against.
std::string element_count_text(const RecordShape& shape) {
  return std::string(shape.name) + " with " + std::to_string(shape.fields.size()) + " elements";
}

// Steps 2 to 7 of the object form, with the cursor just behind the opening brace. The caller runs
// the end step afterwards, whatever the outcome.
JsonResult<void> read_object_entries(JsonReader& reader, const RecordShape& shape, const ReadRecordField& read_field) {
  // A bit per field says whether it was given; RecordForm keeps records within 32 fields.
  std::uint32_t given = 0;
  bool first = true;
  for (;;) {
    auto more = reader.next_key(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    reader.advance();  // the key's opening quote
    auto key = reader.read_string();
    if (!key) return std::unexpected(std::move(key.error()));

    std::size_t index = 0;
    while (index < shape.fields.size() && shape.fields[index].key != *key) ++index;
    if (index == shape.fields.size()) {
      if (auto colon = reader.read_colon(); !colon) return colon;
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      continue;
    }
    const std::uint32_t bit = std::uint32_t{1} << index;
    if (given & bit) {
      return std::unexpected(JsonError::without_position(duplicate_field_message(shape.fields[index].key)));
    }
    if (auto colon = reader.read_colon(); !colon) return colon;
    if (auto value = read_field(index); !value) return value;
    given |= bit;
  }

  for (std::size_t index = 0; index < shape.fields.size(); ++index) {
    if (shape.fields[index].required && !(given & (std::uint32_t{1} << index))) {
      return std::unexpected(JsonError::without_position(missing_field_message(shape.fields[index].key)));
    }
  }
  return {};
}

// Step 2 of the array form, with the cursor just behind the opening bracket.
JsonResult<void> read_array_elements(JsonReader& reader, const RecordShape& shape, const ReadRecordField& read_field) {
  bool first = true;
  for (std::size_t index = 0; index < shape.fields.size(); ++index) {
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(JsonError::without_position(invalid_length_message(index, element_count_text(shape))));
    if (auto value = read_field(index); !value) return value;
  }
  return {};
}

}  // namespace

JsonResult<void> read_record(JsonReader& reader, const RecordShape& shape, const ReadRecordField& read_field) {
  auto next = reader.peek_after_whitespace();
  if (!next) return std::unexpected(reader.error_behind_cursor(EOF_IN_VALUE));
  if (*next == '{') {
    reader.advance();
    auto entries = read_object_entries(reader, shape, read_field);
    // The end step runs after an error too, and moves the cursor that positions missing- and
    // duplicate-field errors.
    reader.end_object();
    if (!entries) return std::unexpected(reader.with_cursor_position(std::move(entries.error())));
    return {};
  }
  if (*next == '[') {
    reader.advance();
    auto elements = read_array_elements(reader, shape, read_field);
    auto end = reader.end_array();
    if (!elements) return std::unexpected(reader.with_cursor_position(std::move(elements.error())));
    return end;
  }
  return std::unexpected(reader.invalid_type_error(shape.name));
}

}  // namespace vantel::request
