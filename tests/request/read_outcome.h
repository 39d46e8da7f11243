// Test helper: the outcome of reading a text, as one comparable string.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "request/json_error.h"

namespace vantel::request::testing {

// "ok" for a success, otherwise the error's text form.
template <typename Result>
std::string outcome_text(const Result& result) {
  return result ? std::string("ok") : result.error().to_text();
}

// A table row: the text read and the whole outcome expected.
struct ReadCase {
  std::string_view name;
  std::string text;
  std::string expected;
};

inline std::ostream& operator<<(std::ostream& out, const ReadCase& read_case) { return out << read_case.name; }

// An error text with its position: "MESSAGE at line L column C".
inline std::string at(std::string_view message, int line, int column) {
  return std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace vantel::request::testing
