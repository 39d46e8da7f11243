/*
 * Turns a byte offset into the line and column that a JsonError carries, and renders the error as
 * one message line.
 */
#include "request/json_error.h"

#include <algorithm>

namespace vantel::request {

JsonError JsonError::at_offset(std::string_view text, std::size_t offset, std::string message) {
  offset = std::min(offset, text.size());
  std::string_view before = text.substr(0, offset);
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t line_feeds = static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return JsonError{std::move(message), 1 + line_feeds, offset - line_start};
}

JsonError JsonError::without_position(std::string message) { return JsonError{std::move(message), 0, 0}; }

std::string JsonError::to_text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace vantel::request
