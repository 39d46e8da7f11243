// EngineError: the one error value of the engine.
//
// An error has a message (an error code such as "engine.failed", or for a failure to read standard
// input the input error's own text), an optional chain of causes (outermost first) and an optional
// stack trace, captured at construction only when the backtrace settings enable it. Errors are
// built by the named constructors below and moved, never shared: one thread owns an error at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::pipeline {

class EngineError {
 public:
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

// An error with this message and no cause.
EngineError error_from_message(std::string message);
// An error with this message whose cause chain is `cause`'s message followed by its own causes.
EngineError error_with_context(std::string message, const EngineError& cause);
// An error with this message whose single cause is the given text (the JSON reader's error in its
// text form, for example).
EngineError error_with_context(std::string message, std::string_view cause_text);

}  // namespace vantel::pipeline
