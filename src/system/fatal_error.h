// FatalError: the one failure that is not a value. A failed write of an event line, or a codec's
// internal failure, cannot be handled per file: it is thrown, carried by the work pool to the main
// thread, reported on standard error and ends the process with FATAL_ERROR_EXIT_STATUS.
//
// A FatalError remembers the thread that raised it, so the report names that thread even when the
// error is reported on another one. Any thread may throw, copy or report one.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantel::system {

inline constexpr int FATAL_ERROR_EXIT_STATUS = 101;

class FatalError : public std::runtime_error {
 public:
  // `message` is shown exactly as given; the raising thread's name is taken now.
  explicit FatalError(const std::string& message);

  // "main" for the process's main thread; otherwise the thread's own name, or "worker" when it was
  // never given one.
  const std::string& thread_name() const { return thread_name_; }

 private:
  std::string thread_name_;
};

// The report for a fatal error, line feed included: "fatal error in thread 'NAME': MESSAGE\n".
std::string fatal_error_report(const FatalError& error);

// Writes fatal_error_report to standard error, ignoring a failure to do so (there is nowhere
// left to report it). Safe on any thread.
void report_fatal_error(const FatalError& error);

// Reports a FatalError held in `error` as above; any other exception is reported with its what()
// text, in the same framing, naming the calling thread. Fits the work pool's handler for the
// exceptions it does not rethrow.
void report_fatal_exception(std::exception_ptr error);

// Runs `body` and returns its exit status. When a FatalError (or any other exception) escapes
// it, reports it on standard error and returns FATAL_ERROR_EXIT_STATUS instead.
int run_reporting_fatal_errors(const std::function<int()>& body);

}  // namespace vantel::system
