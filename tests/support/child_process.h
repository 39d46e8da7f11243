// A child process driven through real pipes: its standard input fed from a string or held open,
// its standard output read whole or line by line (and closed early, to break the pipe under it),
// its standard error collected; or all three streams on a pseudo-terminal. The child may see a
// program name of the test's choice and start under resource limits. For end-to-end tests of the
// built binary and of the helper programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/program_run.h"

namespace vantel::testing {

enum class StandardInput {
  // A pipe that the test writes through send_input_and_close(); finish() closes it if the test has
  // not, so the child then reads its end.
  written,
  // A pipe that the test keeps open until the child has exited: a child that reads it waits and
  // never sees its end. What the child left unread is kept (unread_input()).
  held_open,
};

// One limit set with setrlimit in the child before it starts the program, soft and hard alike
// (as `ulimit` does), e.g. {RLIMIT_AS, 60000 * 1024} for `ulimit -v 60000`.
struct ResourceLimit {
  int resource = 0;
  std::uint64_t value = 0;
};

struct ChildSpec {
  std::string program{};
  std::vector<std::string> arguments{};   // argv[1]...
  std::vector<std::string> environment{}; // exactly these "NAME=value" entries
  std::string working_directory{};        // empty: the test's own
  StandardOutput output = StandardOutput::captured;
  std::string argv0{};                    // the program name the child sees; empty: `program`
  StandardInput input = StandardInput::written;
  std::string waiting_input{};            // put into the input pipe before the start (at most a
                                          // pipe's buffer, 64 KiB); not with StandardOutput::terminal
  std::vector<ResourceLimit> limits{};
};

// One started child. SIGPIPE is reset to its default and no signal is blocked in the child, as a
// shell would start it. The destructor kills and reaps a child still running.
class ChildProcess {
 public:
  // Starts the child; throws std::runtime_error when it cannot be started (the program cannot be
  // executed, the working directory or a limit cannot be set).
  explicit ChildProcess(const ChildSpec& spec);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes all of `text` to the child's standard input and closes it, collecting standard output
  // and standard error meanwhile so a child that prints early never blocks. A child that stops
  // reading early is not an error: the rest of the text is dropped. Only for StandardInput::written.
  void send_input_and_close(const std::string& text);

  // The next line of standard output without its line feed, or nullopt at its end. Only for
  // StandardOutput::captured and StandardOutput::terminal.
  std::optional<std::string> read_output_line();

  // Closes the test's reading end of standard output: the child's next write meets a broken pipe.
  void close_output();

  // Reads what is left of both streams to their ends and waits for the exit. The returned output
  // holds everything read from standard output, the lines already returned included.
  ProgramRun finish();

  // finish(), but a child still running after `limit` is killed and the run marked timed_out.
  ProgramRun finish_within(std::chrono::milliseconds limit);

  // After finish() with StandardInput::held_open: what was still in the input pipe, unread.
  const std::string& unread_input() const { return unread_input_; }

 private:
  // Reads whatever is ready on the open output pipes, waiting at most `timeout_ms` (-1: until
  // something is). Returns false when no pipe is left open.
  bool pump(int timeout_ms, int extra_write_fd = -1, bool* writable = nullptr);
  ProgramRun finish_until(std::optional<std::chrono::steady_clock::time_point> deadline);

  pid_t pid_ = -1;
  int input_fd_ = -1;
  int held_input_reader_fd_ = -1;  // StandardInput::held_open: the test's copy of the reading end
  int output_fd_ = -1;
  int error_fd_ = -1;
  std::string output_;
  std::size_t output_consumed_ = 0;
  std::string error_;
  std::string unread_input_;
};

// Starts `spec`, feeds it `input`, and returns what it printed and its exit status.
ProgramRun run_child(const ChildSpec& spec, const std::string& input);

}  // namespace vantel::testing
