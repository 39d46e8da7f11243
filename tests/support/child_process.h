// A child process driven through real pipes: its standard input fed from a string, its standard
// output read whole or line by line (and closed early, to break the pipe under it), its standard
// error collected. For end-to-end tests of the built binary.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/program_run.h"

namespace vantel::testing {

struct ChildSpec {
  std::string program;
  std::vector<std::string> arguments;     // argv[1]...
  std::vector<std::string> environment;   // exactly these "NAME=value" entries
  std::string working_directory;          // empty: the test's own
  StandardOutput output = StandardOutput::captured;
};

// One started child. Standard input is a pipe the test writes; SIGPIPE is reset to its default in
// the child, as a shell would start it. The destructor kills and reaps a child still running.
class ChildProcess {
 public:
  // Starts the child; throws std::runtime_error when it cannot be started.
  explicit ChildProcess(const ChildSpec& spec);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes all of `text` to the child's standard input and closes it, collecting standard output
  // and standard error meanwhile so a child that prints early never blocks. A child that stops
  // reading early is not an error: the rest of the text is dropped.
  void send_input_and_close(const std::string& text);

  // The next line of standard output without its line feed, or nullopt at its end. Only for
  // StandardOutput::captured.
  std::optional<std::string> read_output_line();

  // Closes the test's reading end of standard output: the child's next write meets a broken pipe.
  void close_output();

  // Reads what is left of both streams to their ends and waits for the exit. The returned output
  // holds everything read from standard output, the lines already returned included.
  ProgramRun finish();

 private:
  // Reads whatever is ready on the open output pipes, waiting at most `timeout_ms` (-1: until
  // something is). Returns false when no pipe is left open.
  bool pump(int timeout_ms, int extra_write_fd = -1, bool* writable = nullptr);

  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  std::string output_;
  std::size_t output_consumed_ = 0;
  std::string error_;
};

// Starts `spec`, feeds it `input`, and returns what it printed and its exit status.
ProgramRun run_child(const ChildSpec& spec, const std::string& input);

}  // namespace vantel::testing
