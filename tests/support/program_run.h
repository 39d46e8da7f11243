// Runs one of the helper programs (or any executable) as a child process with chosen standard
// streams and environment, and collects what it printed and its exit status. For tests that must
// observe a real process: pipes that break, descriptors that are closed, settings read at start.
#pragma once

#include <string>
#include <vector>

namespace vantel::testing {

struct ProgramRun {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;    // -1 when the child did not exit normally (killed by a signal)
  bool timed_out = false;  // killed because it outlived the deadline it was given
  long peak_rss_kib = 0;   // the child's peak resident size, as the system counted it (ChildProcess only)
};

enum class StandardOutput {
  captured,       // a pipe read to its end
  closed_reader,  // a pipe whose reading end is closed before the child starts
  closed,         // descriptor 1 closed in the child
  terminal,       // standard input, output and error on one pseudo-terminal, the child's controlling
                  // terminal; what it shows is read as standard output, standard error stays empty
};

// Runs `program` with `arguments` (argv[1]...) and exactly the environment entries given
// ("NAME=value"). Standard input is empty and closed; standard error is always captured.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       StandardOutput output = StandardOutput::captured,
                       const std::vector<std::string>& environment = {});

// The path of the helper program built from tests/programs/NAME.cpp.
std::string test_program_path(const std::string& name);

}  // namespace vantel::testing
