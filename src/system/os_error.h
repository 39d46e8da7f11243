// OsError: the one error value of the system layer, a failed system call's errno value. Its text
// has one shape wherever it appears (a fatal write error, a failed read of standard input).
#pragma once

#include <string>

namespace vantel::system {

// The system's message for errno value `code`, a blank and "(os error N)", for example
// "Broken pipe (os error 32)". Never fails: an unknown code gets the system's "Unknown error" text.
std::string os_error_text(int code);

struct OsError {
  int code;  // the errno value

  // os_error_text of the code.
  std::string text() const { return os_error_text(code); }
};

}  // namespace vantel::system
