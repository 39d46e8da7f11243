// Prints the long form of "engine.failed" over a one-line cause, for tests of the stack-trace
// settings, which are read from the environment once per process.
//
//   print_engine_error          one error
//   print_engine_error flip     one error, then the two settings inverted, then a second error:
//                               the decision taken at the first capture must hold for both
// Each long form is followed by a line "--- end ---".
#include <cstdlib>
#include <iostream>
#include <string>

#include "pipeline/engine_error.h"

namespace {

void print_error() {
  auto error = vantel::pipeline::error_with_context("engine.failed", "EOF while parsing a value at line 1 column 0");
  std::cout << error.long_form() << "\n--- end ---\n";
}

void invert_setting(const char* name) {
  const char* value = std::getenv(name);
  setenv(name, value != nullptr && std::string(value) != "0" ? "0" : "1", 1);
}

}  // namespace

int main(int argc, char** argv) {
  print_error();
  if (argc > 1 && std::string(argv[1]) == "flip") {
    invert_setting("VANTEL_LIB_BACKTRACE");
    invert_setting("VANTEL_BACKTRACE");
    print_error();
  }
  return 0;
}
