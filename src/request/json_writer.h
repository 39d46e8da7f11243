// The compact JSON writer behind the event lines: each operation appends to a text buffer and
// cannot fail. Strings are escaped byte by byte: '"' and '\\' get a backslash, the controls with
// a short escape (\b \t \n \f \r) get it, every other byte below 0x20 becomes \u00xx in lower-case
// hexadecimal, and every other byte (0x7F and UTF-8 sequences included) is copied unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::request {

// Appends `text` as a JSON string: a double quote, the escaped text, a double quote.
void json_write_string(std::string& out, std::string_view text);

// Appends the first field of an object: the key as a JSON string, ':', the value as a JSON string.
void json_write_string_field(std::string& out, std::string_view key, std::string_view value);

// Appends ',', the key, ':' and the number in plain decimal, or null when absent.
void json_write_optional_u64_field(std::string& out, std::string_view key,
                                   std::optional<std::uint64_t> value);

// Appends ',', the key, ':' and the value as a JSON string, or null when absent.
void json_write_optional_string_field(std::string& out, std::string_view key,
                                      std::optional<std::string_view> value);

// Appends '}'.
void json_write_end_object(std::string& out);

}  // namespace vantel::request
