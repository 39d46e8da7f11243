/*
 * Stores text as a list of style-tagged runs and renders it either unstyled or with ANSI SGR
 * sequences around each styled run.
 */
#include "cli/styled_text.h"

namespace vantel::cli {
namespace {

std::string_view sgr_codes(TextStyle style) {
  switch (style) {
    case TextStyle::plain: return "";
    case TextStyle::error: return "\x1b[1m\x1b[31m";
    case TextStyle::tip: return "\x1b[32m";
    case TextStyle::heading: return "\x1b[1m\x1b[4m";
    case TextStyle::literal: return "\x1b[1m";
    case TextStyle::valid: return "\x1b[32m";
    case TextStyle::invalid: return "\x1b[33m";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

constexpr std::string_view SGR_RESET = "\x1b[0m";

}  // namespace

StyledText& StyledText::append(std::string_view text, TextStyle style) {
  // Empty text adds no run, and appends in the same style merge into one run, so no run is ever
  // empty.
  if (text.empty()) return *this;
  if (!runs_.empty() && runs_.back().style == style) {
    runs_.back().text += text;
  } else {
    runs_.push_back({style, std::string(text)});
  }
  return *this;
}

StyledText& StyledText::append(const StyledText& other) {
  for (const Run& run : other.runs_) append(run.text, run.style);
  return *this;
}

std::string StyledText::plain() const {
  std::string text;
  for (const Run& run : runs_) text += run.text;
  return text;
}

std::string StyledText::ansi() const {
  std::string text;
  for (const Run& run : runs_) {
    const std::string_view codes = sgr_codes(run.style);
    if (codes.empty()) {
      text += run.text;
    } else {
      // Each styled run closes with its own reset, so no style carries into the next run.
      text += codes;
      text += run.text;
      text += SGR_RESET;
    }
  }
  return text;
}

}  // namespace vantel::cli
