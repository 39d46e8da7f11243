// EventLineReader: a cursor that reads one event line from left to right, for tests that check
// the lines a program printed byte for byte.
//
// Each step consumes its piece only when the piece is exactly what the event-line writer
// produces, and otherwise reports failure and leaves the line where it was; so a line that
// differs from the writer's form in any byte fails some step. The reader only borrows the line:
// it must outlive the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::testing {

class EventLineReader {
 public:
  explicit EventLineReader(std::string_view line) : rest_(line) {}

  // Takes `text` if the line goes on with it exactly; false, taking nothing, otherwise.
  bool literal(std::string_view text);

  // Takes a whole number without sign or leading zeros that fits 64 bits; nullopt, taking
  // nothing, for anything else (no digit, a leading zero, a value too large).
  std::optional<std::uint64_t> number();

  // Takes a quoted string that uses only the escapes the writer uses (\" \\ \b \t \n \f \r, and
  // \u0000 to \u001f in lower case) and returns it unescaped; nullopt for a raw control
  // character, any other escape or a missing closing quote.
  std::optional<std::string> string();

  // Takes the longest run of `c` there, possibly empty, and returns its length.
  std::size_t run_of(char c);

  // Whether the whole line has been taken.
  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace vantel::testing
