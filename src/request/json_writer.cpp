/*
 * Appends compact JSON to a caller's string buffer: escaped strings, object fields and the closing
 * brace. json_write_string_field writes a field with no leading comma, while the optional-field
 * writers put one first. An object is therefore built from that first field, then optional fields,
 * then json_write_end_object; nothing here writes the opening brace.
 */
#include "request/json_writer.h"

#include <charconv>

namespace vantel::request {
namespace {

// The escape for one byte, or an empty view when the byte is copied as it is.
std::string_view short_escape(unsigned char byte) {
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return {};
  }
}

bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

void write_key(std::string& out, std::string_view key) {
  json_write_string(out, key);
  out += ':';
}

}  // namespace

void json_write_string(std::string& out, std::string_view text) {
  static constexpr char HEX_DIGITS[] = "0123456789abcdef";
  out += '"';
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!needs_escape(byte)) continue;
    // Bytes that need no escape are copied as one run, up to the byte that needs one, rather than
    // one at a time.
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    if (auto escape = short_escape(byte); !escape.empty()) {
      out += escape;
    } else {
      out += "\\u00";
      out += HEX_DIGITS[byte >> 4];
      out += HEX_DIGITS[byte & 0x0F];
    }
  }
  out.append(text, run_start, text.size() - run_start);
  out += '"';
}

void json_write_string_field(std::string& out, std::string_view key, std::string_view value) {
  write_key(out, key);
  json_write_string(out, value);
}

void json_write_optional_u64_field(std::string& out, std::string_view key,
                                   std::optional<std::uint64_t> value) {
  out += ',';
  write_key(out, key);
  if (!value) {
    out += "null";
    return;
  }
  // Twenty digits hold the largest 64-bit value, 18446744073709551615, so to_chars always has
  // room.
  char digits[20];
  auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
  out.append(digits, end);
}

void json_write_optional_string_field(std::string& out, std::string_view key,
                                      std::optional<std::string_view> value) {
  out += ',';
  write_key(out, key);
  if (value) {
    json_write_string(out, *value);
  } else {
    out += "null";
  }
}

void json_write_end_object(std::string& out) { out += '}'; }

}  // namespace vantel::request
