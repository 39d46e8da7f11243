// The texts of the reader's record-level and value-level messages, and of the values they describe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantel::request {

// Descriptions of a value found where another was expected.
std::string describe_unsigned(std::uint64_t value);  // "integer `42`"
std::string describe_negative(std::int64_t value);   // "integer `-1`"
std::string describe_float(double value);            // "floating point `1.5`"
std::string describe_bool(bool value);               // "boolean `true`"
std::string describe_string(std::string_view text);  // "string " and the quoted text
inline constexpr std::string_view DESCRIBE_NULL = "null";
inline constexpr std::string_view DESCRIBE_ARRAY = "sequence";
inline constexpr std::string_view DESCRIBE_OBJECT = "map";

// "invalid type: FOUND, expected EXPECTING"
std::string invalid_type_message(std::string_view found, std::string_view expecting);
// "invalid value: FOUND, expected EXPECTING"
std::string invalid_value_message(std::string_view found, std::string_view expecting);
// "invalid length COUNT, expected EXPECTING"
std::string invalid_length_message(std::size_t count, std::string_view expecting);
// "missing field `KEY`"
std::string missing_field_message(std::string_view key);
// "duplicate field `KEY`"
std::string duplicate_field_message(std::string_view key);
// "unknown variant `NAME`, expected one of NAMES", NAMES being the formats' names as
// "`jpg`, `png`, `webp`"; the name is not escaped.
std::string unknown_format_message(std::string_view name, std::string_view names);

// Syntax messages.
inline constexpr std::string_view EOF_IN_LIST = "EOF while parsing a list";
inline constexpr std::string_view EOF_IN_OBJECT = "EOF while parsing an object";
inline constexpr std::string_view EOF_IN_STRING = "EOF while parsing a string";
inline constexpr std::string_view EOF_IN_VALUE = "EOF while parsing a value";
inline constexpr std::string_view EXPECTED_COLON = "expected `:`";
inline constexpr std::string_view EXPECTED_LIST_COMMA_OR_END = "expected `,` or `]`";
inline constexpr std::string_view EXPECTED_OBJECT_COMMA_OR_END = "expected `,` or `}`";
inline constexpr std::string_view EXPECTED_IDENT = "expected ident";
inline constexpr std::string_view EXPECTED_VALUE = "expected value";
inline constexpr std::string_view INVALID_ESCAPE = "invalid escape";
inline constexpr std::string_view INVALID_NUMBER = "invalid number";
inline constexpr std::string_view NUMBER_OUT_OF_RANGE = "number out of range";
inline constexpr std::string_view CONTROL_CHARACTER_IN_STRING =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view KEY_MUST_BE_A_STRING = "key must be a string";
inline constexpr std::string_view LONE_LEADING_SURROGATE = "lone leading surrogate in hex escape";
inline constexpr std::string_view TRAILING_COMMA = "trailing comma";
inline constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
inline constexpr std::string_view UNEXPECTED_END_OF_HEX_ESCAPE = "unexpected end of hex escape";

}  // namespace vantel::request
