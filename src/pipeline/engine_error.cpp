/*
 * Builds EngineError values through one constructor that stores a message, a list of cause texts
 * and a captured backtrace. The fixed kinds are plain message strings, and each is_ check compares
 * the message with its string. long_form renders message, causes and backtrace as one text, and
 * error_with_context flattens a wrapped error into one list of causes.
 */
#include "pipeline/engine_error.h"

#include <cstdio>

#include "system/backtrace.h"

namespace vantel::pipeline {

// Every constructor ends here, so every error takes its stack trace the same way.
EngineError make_engine_error(std::string message, std::vector<std::string> causes);

namespace {

constexpr std::string_view INVALID_REQUEST = "engine.invalid_request";
constexpr std::string_view FAILED = "engine.failed";
constexpr std::string_view UNREADABLE_IMAGE = "image.unreadable";
constexpr std::string_view UNWRITABLE_OUTPUT = "output.unwritable";

// One cause alone is indented by four spaces; in a chain each cause gets its position instead,
// and its continuation lines line up under the text.
void append_indented(std::string& out, std::string_view text, std::optional<std::size_t> position) {
  // "%5zu: " is seven characters, matching the seven spaces after each newline below; the
  // unnumbered form uses four and four.
  if (position) {
    char label[32];
    std::snprintf(label, sizeof label, "%5zu: ", *position);
    out += label;
  } else {
    out += "    ";
  }
  std::string_view continuation = position ? "\n       " : "\n    ";
  std::size_t line_start = 0;
  // Each newline is copied as a break plus the indent. The text after the last newline, or all of
  // it when there is none, is appended after the loop: "a\nb" unnumbered gives "    a\n    b".
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', line_start)) {
    out += text.substr(line_start, feed - line_start);
    out += continuation;
    line_start = feed + 1;
  }
  out += text.substr(line_start);
}

// Gives an empty view when the text is empty or all white space.
std::string_view without_trailing_white_space(std::string_view text) {
  auto end = text.find_last_not_of(" \t\n\r\f\v");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

EngineError make_engine_error(std::string message, std::vector<std::string> causes) {
  EngineError error;
  error.message_ = std::move(message);
  error.causes_ = std::move(causes);
  error.stack_trace_ = system::capture_backtrace();
  return error;
}

std::string EngineError::long_form() const {
  std::string text = message_;
  if (!causes_.empty()) {
    text += "\n\nCaused by:";
    // One cause is unnumbered; two or more are numbered from 0.
    bool numbered = causes_.size() > 1;
    for (std::size_t i = 0; i < causes_.size(); ++i) {
      text += '\n';
      append_indented(text, causes_[i], numbered ? std::optional(i) : std::nullopt);
    }
  }
  // Trailing white space of the trace is cut, so the text ends on its last visible character.
  if (stack_trace_) {
    text += "\n\nStack backtrace:\n";
    text += without_trailing_white_space(*stack_trace_);
  }
  return text;
}

EngineError EngineError::invalid_request() { return make_engine_error(std::string(INVALID_REQUEST), {}); }
EngineError EngineError::failed() { return make_engine_error(std::string(FAILED), {}); }
EngineError EngineError::failed(std::string_view cause_text) {
  return make_engine_error(std::string(FAILED), {std::string(cause_text)});
}
EngineError EngineError::unreadable_image() { return make_engine_error(std::string(UNREADABLE_IMAGE), {}); }
EngineError EngineError::unwritable_output() { return make_engine_error(std::string(UNWRITABLE_OUTPUT), {}); }

// An error made by error_from_message with one of these strings also passes the check.
bool EngineError::is_invalid_request() const { return message_ == INVALID_REQUEST; }
bool EngineError::is_failed() const { return message_ == FAILED; }
bool EngineError::is_unreadable_image() const { return message_ == UNREADABLE_IMAGE; }
bool EngineError::is_unwritable_output() const { return message_ == UNWRITABLE_OUTPUT; }

EngineError error_from_message(std::string message) { return make_engine_error(std::move(message), {}); }

// The cause's message becomes the first entry, then its own causes: wrapping an error whose causes
// are [x] gives [its message, x]. Its backtrace is not kept; the new error captures its own.
EngineError error_with_context(std::string message, const EngineError& cause) {
  std::vector<std::string> chain;
  chain.reserve(1 + cause.causes().size());
  chain.push_back(cause.message());
  chain.insert(chain.end(), cause.causes().begin(), cause.causes().end());
  return make_engine_error(std::move(message), std::move(chain));
}

EngineError error_with_context(std::string message, std::string_view cause_text) {
  return make_engine_error(std::move(message), {std::string(cause_text)});
}

}  // namespace vantel::pipeline
