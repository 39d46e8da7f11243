/*
 * Builds the one-line fatal-error report and writes it to standard error. A FatalError captures
 * the raising thread's name at construction, and report_line frames any message with a thread
 * name. run_reporting_fatal_errors catches whatever escapes its body and hands it to
 * report_fatal_exception, which sorts FatalError from other exceptions, before returning the fatal
 * exit status.
 */
#include "system/fatal_error.h"

#include "system/standard_error.h"

#include <errno.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

namespace vantel::system {
namespace {

std::string current_thread_name() {
  // On Linux the main thread's id equals the process id.
  if (gettid() == getpid()) return "main";
  // Sixteen bytes is the Linux thread-name limit, terminating zero included.
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "worker";
  // A thread nobody named inherits the program's name, which says nothing about the thread.
  std::string_view inherited = program_invocation_short_name;
  // The kernel keeps at most 15 bytes of an inherited name, so the program name is cut the same
  // way: a 20-byte program name compares by its first 15.
  inherited = inherited.substr(0, sizeof name - 1);
  if (name[0] == '\0' || inherited == name) return "worker";
  return name;
}

std::string report_line(std::string_view thread_name, std::string_view message) {
  std::string report = "fatal error in thread '";
  report += thread_name;
  report += "': ";
  report += message;
  report += '\n';
  return report;
}

}  // namespace

FatalError::FatalError(const std::string& message)
    : std::runtime_error(message), thread_name_(current_thread_name()) {}

std::string fatal_error_report(const FatalError& error) {
  return report_line(error.thread_name(), error.what());
}

void report_fatal_error(const FatalError& error) { write_standard_error(fatal_error_report(error)); }

// Rethrowing is how the held exception's type is found; non-FatalError exceptions name the
// reporting thread, not the one that raised them.
void report_fatal_exception(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const FatalError& fatal) {
    report_fatal_error(fatal);
  } catch (const std::exception& other) {
    write_standard_error(report_line(current_thread_name(), other.what()));
  } catch (...) {
    write_standard_error(report_line(current_thread_name(), "unknown exception"));
  }
}

int run_reporting_fatal_errors(const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    report_fatal_exception(std::current_exception());
    return FATAL_ERROR_EXIT_STATUS;
  }
}

}  // namespace vantel::system
