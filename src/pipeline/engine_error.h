// EngineError: the one error value of the engine.
//
// An error has a message, an optional chain of causes (outermost first) and an optional stack
// trace, captured at construction only when the backtrace settings enable it. The message is one
// of the engine's codes, which callers read from the event lines and from standard error
// ("engine.invalid_request", "engine.failed", "image.unreadable", "output.unwritable"), or for a
// failure to read standard input that failure's own text. The codes are made only by the named
// constructors below and read by the predicates, so a code's text is written in one place.
// Errors are moved, never shared: one thread owns an error at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::pipeline {

class EngineError {
 public:
  // The request is out of bounds: no files, more than the maximum, or a quality out of range.
  static EngineError invalid_request();
  // The batch failed: some file failed, or (with the reader's message as the cause) the request
  // could not be read.
  static EngineError failed();
  static EngineError failed(std::string_view cause_text);
  // One file could not be decoded.
  static EngineError unreadable_image();
  // One file could not be written, or the output directory cannot be created.
  static EngineError unwritable_output();

  bool is_invalid_request() const;
  bool is_failed() const;
  bool is_unreadable_image() const;
  bool is_unwritable_output() const;

  const std::string& message() const { return message_; }
  // The texts of the causes below the message, the direct cause first.
  const std::vector<std::string>& causes() const { return causes_; }
  const std::optional<std::string>& stack_trace() const { return stack_trace_; }

  // Short form: the message alone.
  std::string short_form() const { return message_; }
  // Long form: the message, then "\n\nCaused by:" and the indented causes, then
  // "\n\nStack backtrace:\n" and the trace when one was captured. No trailing line feed.
  std::string long_form() const;

 private:
  friend EngineError make_engine_error(std::string message, std::vector<std::string> causes);
  std::string message_;
  std::vector<std::string> causes_;
  std::optional<std::string> stack_trace_;
};

// An error with this message and no cause: for messages that are not codes (the text of a failed
// read of standard input).
EngineError error_from_message(std::string message);
// An error with this message whose cause chain is `cause`'s message followed by its own causes.
EngineError error_with_context(std::string message, const EngineError& cause);
// An error with this message whose single cause is the given text (the JSON reader's error in its
// text form, for example).
EngineError error_with_context(std::string message, std::string_view cause_text);

}  // namespace vantel::pipeline
