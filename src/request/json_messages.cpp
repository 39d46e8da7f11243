/*
 * Builds the reader's messages by joining fixed phrases with a description of the value found and
 * the kind expected. Floats take their layout from float_text and strings theirs from quoted_text,
 * so those texts change only there.
 */
#include "request/json_messages.h"

#include "request/float_text.h"
#include "request/quoted_text.h"

namespace vantel::request {
namespace {

// Appends the parts in order to one new string. The views need to live only for the call, so the
// temporaries from std::to_string in the callers last long enough.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

}  // namespace

std::string describe_unsigned(std::uint64_t value) { return concat({"integer `", std::to_string(value), "`"}); }
// std::to_string keeps the minus sign, so -1 reads "integer `-1`" with no separate sign handling.
std::string describe_negative(std::int64_t value) { return concat({"integer `", std::to_string(value), "`"}); }
std::string describe_float(double value) { return concat({"floating point `", float_text(value), "`"}); }
std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string describe_string(std::string_view text) { return "string " + quoted_text(text); }

std::string invalid_type_message(std::string_view found, std::string_view expecting) {
  return concat({"invalid type: ", found, ", expected ", expecting});
}

std::string invalid_value_message(std::string_view found, std::string_view expecting) {
  return concat({"invalid value: ", found, ", expected ", expecting});
}

std::string invalid_length_message(std::size_t count, std::string_view expecting) {
  return concat({"invalid length ", std::to_string(count), ", expected ", expecting});
}

std::string missing_field_message(std::string_view key) { return concat({"missing field `", key, "`"}); }

std::string duplicate_field_message(std::string_view key) { return concat({"duplicate field `", key, "`"}); }

std::string unknown_format_message(std::string_view name, std::string_view names) {
  // Both name and names are inserted byte for byte, so the backticks and commas of the list must
  // already be in names.
  return concat({"unknown variant `", name, "`, expected one of ", names});
}

}  // namespace vantel::request
