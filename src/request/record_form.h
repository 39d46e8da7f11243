// The two JSON forms in which every record of the request is read: an object with exact keys, or an
// array of the fields in declared order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "request/json_reader.h"

namespace vantel::request {

struct RecordField {
  std::string_view key;  // the JSON key, matched byte for byte after unescaping
  bool required;         // tested after the closing brace; optional fields may be absent or null
};

struct RecordShape {
  std::string_view expecting;      // "struct Resize": names the record in the invalid-type error
  std::string_view element_count;  // "struct Resize with 3 elements": the invalid-length error
  std::span<const RecordField> fields;  // in declared order
};

// Reads the value of field `index` at the cursor (white space not yet skipped) into the record
// under construction, or returns the value reader's error.
using ReadRecordField = std::function<JsonResult<void>(std::size_t index)>;

// Skips white space and reads one record in either form, calling `read_field` once for each field
// given (object form, in the order of the keys) or for every field (array form, in declared order).
// Keys the record does not name are skipped with their values; a repeated key, a missing required
// key, a short array or a value that is neither object nor array fails with the reader's error,
// positioned by the record rules. On success the cursor stands behind the closing brace or bracket.
JsonResult<void> read_record(JsonReader& reader, const RecordShape& shape, const ReadRecordField& read_field);

// Moves a value reader's result into a record's field, or passes its error on.
template <typename T, typename Field>
JsonResult<void> store_field(JsonResult<T> value, Field& field) {
  if (!value) return std::unexpected(std::move(value.error()));
  field = std::move(*value);
  return {};
}

// Skips white space; null (which must then be spelt out in full) gives none, with nothing more
// read. Anything else, the end of the text included, is handed to `read`, whose record or error is
// the result.
template <typename Record>
JsonResult<std::optional<Record>> json_read_optional(JsonReader& reader, JsonResult<Record> (*read)(JsonReader&)) {
  if (reader.peek_after_whitespace() == 'n') {
    reader.advance();
    if (auto word = reader.read_word_rest("ull"); !word) return std::unexpected(std::move(word.error()));
    return std::nullopt;
  }
  auto record = read(reader);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<Record>(std::move(*record));
}

}  // namespace vantel::request
