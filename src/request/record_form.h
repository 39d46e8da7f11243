// The two JSON forms in which every record of the request is read: an object with exact keys, or an
// array of the fields in declared order; and the field tables that say which key fills which member.
#pragma once

#include <array>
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
  // "struct Resize": names the record in the invalid-type error and, with the number of fields, in
  // the invalid-length error ("struct Resize with 3 elements").
  std::string_view name;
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

// One entry of a record's field table: a key with the reader that stores its value in the member
// the key names. Entries are made by `field`, so a key and its member always stand together and
// the array form's order is the table's order.
template <typename Record>
struct FieldEntry {
  RecordField field;
  JsonResult<void> (*read_into)(JsonReader& reader, Record& record);
};

namespace record_form_detail {

template <typename>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using record = Record;
  using value = Value;
};

template <typename>
inline constexpr bool IS_OPTIONAL = false;
template <typename Value>
inline constexpr bool IS_OPTIONAL<std::optional<Value>> = true;

template <auto Member, auto ReadValue>
JsonResult<void> read_member(JsonReader& reader, typename MemberOf<decltype(Member)>::record& record) {
  if constexpr (IS_OPTIONAL<typename MemberOf<decltype(Member)>::value>) {
    return store_field(json_read_optional(reader, ReadValue), record.*Member);
  } else {
    return store_field(ReadValue(reader), record.*Member);
  }
}

// Called only while a table is being built at compile time, where calling it stops the build.
inline void duplicate_key_in_field_table() {}

}  // namespace record_form_detail

// The table entry for key `key`: `ReadValue` reads the value into `Member`. A std::optional member
// makes the field optional: null or absence leaves it empty, and `ReadValue` reads what it holds.
template <auto Member, auto ReadValue>
constexpr FieldEntry<typename record_form_detail::MemberOf<decltype(Member)>::record> field(std::string_view key) {
  using Value = typename record_form_detail::MemberOf<decltype(Member)>::value;
  return {{key, !record_form_detail::IS_OPTIONAL<Value>}, &record_form_detail::read_member<Member, ReadValue>};
}

// A record's name and its field table, in declared order; built at compile time.
template <typename Record, std::size_t N>
class RecordForm {
  // Object form marks the given fields in one 32-bit word.
  static_assert(N <= 32);
  // The invalid-length message says "elements", which is right from two on.
  static_assert(N >= 2);

 public:
  consteval RecordForm(std::string_view name, const FieldEntry<Record> (&entries)[N]) : name_(name) {
    for (std::size_t index = 0; index < N; ++index) {
      for (std::size_t earlier = 0; earlier < index; ++earlier) {
        if (entries[earlier].field.key == entries[index].field.key) record_form_detail::duplicate_key_in_field_table();
      }
      fields_[index] = entries[index].field;
      readers_[index] = entries[index].read_into;
    }
  }

  // Reads the record at the cursor as read_record does, or returns its error; nothing partial.
  JsonResult<Record> read(JsonReader& reader) const {
    Record record;
    auto read = read_record(reader, RecordShape{name_, fields_},
                            [&](std::size_t index) { return readers_[index](reader, record); });
    if (!read) return std::unexpected(std::move(read.error()));
    return record;
  }

 private:
  std::string_view name_;
  std::array<RecordField, N> fields_{};
  std::array<JsonResult<void> (*)(JsonReader&, Record&), N> readers_{};
};

}  // namespace vantel::request
