// JsonError: why a request text could not be read, and where.
//
// Made and consumed on the one thread that reads the request. The position is a line and a byte
// column worked out from the byte offset of the fault, only when the error is built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::request {

struct JsonError {
  std::string message;
  // 1-based line; 0 while the error still waits for its position (only inside the reader: every
  // error that read_request returns has one).
  std::size_t line = 0;
  // Bytes between the last line feed before the fault's offset and that offset.
  std::size_t column = 0;

  // An error positioned at byte `offset` of `text` (clamped to the text's length).
  static JsonError at_offset(std::string_view text, std::size_t offset, std::string message);
  // An error that takes its position later, from the reader's cursor.
  static JsonError without_position(std::string message);

  bool has_position() const { return line != 0; }
  // "MESSAGE at line L column C".
  std::string to_text() const;
};

}  // namespace vantel::request
