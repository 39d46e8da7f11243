// StyledText: a text made of runs that each carry a role (error heading, literal, ...), so one
// message can be written plain to a pipe or with ANSI colour to a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::cli {

// The role of a run of text; the colour of each role is chosen by ansi().
enum class TextStyle : std::uint8_t {
  plain,
  error,    // the "error:" heading
  tip,      // the "tip:" heading
  heading,  // "Usage:", "Commands:", "Options:", "Arguments:"
  literal,  // names the user can type: commands and options
  valid,    // a suggested or expected value
  invalid,  // the argument the user got wrong
};

class StyledText {
 public:
  StyledText() = default;
  explicit StyledText(std::string_view text, TextStyle style = TextStyle::plain) { append(text, style); }

  // Appends a run; returns *this for chaining.
  StyledText& append(std::string_view text, TextStyle style = TextStyle::plain);
  StyledText& append(const StyledText& other);

  // The text without any styling.
  std::string plain() const;
  // The text with each styled run wrapped in ANSI SGR codes and a reset.
  std::string ansi() const;

 private:
  struct Run {
    TextStyle style;
    std::string text;
  };
  std::vector<Run> runs_;
};

}  // namespace vantel::cli
