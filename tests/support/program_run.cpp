#include "support/program_run.h"

#include "support/child_process.h"

namespace vantel::testing {

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       StandardOutput output, const std::vector<std::string>& environment) {
  // An empty, closed standard input: the child reads its end at once.
  return run_child(ChildSpec{.program = program, .arguments = arguments, .environment = environment, .output = output},
                   "");
}

std::string test_program_path(const std::string& name) {
  return std::string(VANTEL_TEST_PROGRAMS_DIR) + "/" + name;
}

}  // namespace vantel::testing
