// The command line in a real process: which stream each text reaches, the exit statuses, bytes
// that are not UTF-8, and colour on a terminal but not on a pipe.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vantel::app {
namespace {

const std::string PROBE = VANTEL_TEST_PROGRAMS_DIR "/cli_probe";
const std::vector<std::string> PLAIN_ENVIRONMENT = {"TERM=xterm-256color", "PATH=/usr/bin:/bin"};

struct ProcessResult {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;
};

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string read_all(int file_descriptor) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(file_descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return bytes;  // a pty's master reports EIO once the child has gone
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

int exit_status_of(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the probe as "vantel-core" with the arguments, its standard streams on pipes.
ProcessResult run_on_pipes(std::vector<std::string> arguments, std::vector<std::string> environment = PLAIN_ENVIRONMENT) {
  arguments.insert(arguments.begin(), "vantel-core");
  int out_pipe[2];
  int err_pipe[2];
  EXPECT_EQ(::pipe(out_pipe), 0);
  EXPECT_EQ(::pipe(err_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid = -1;
  auto argv = c_strings(arguments);
  auto envp = c_strings(environment);
  const int spawned = ::posix_spawn(&pid, PROBE.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ProcessResult result;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << PROBE;
  } else {
    // The texts are far smaller than a pipe's buffer, so the child never blocks on either pipe.
    result.exit_status = exit_status_of(pid);
    result.standard_output = read_all(out_pipe[0]);
    result.standard_error = read_all(err_pipe[0]);
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return result;
}

// Runs the probe with all three standard streams on one pseudo-terminal; returns what it showed.
ProcessResult run_on_terminal(std::vector<std::string> arguments, std::vector<std::string> environment) {
  arguments.insert(arguments.begin(), "vantel-core");
  auto argv = c_strings(arguments);
  auto envp = c_strings(environment);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execve(PROBE.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ProcessResult result;
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return result;
  }
  result.standard_output = read_all(master);
  result.exit_status = exit_status_of(pid);
  ::close(master);
  return result;
}

TEST(CommandLineProcess, StreamsAndExitStatuses) {
  const ProcessResult parsed = run_on_pipes({"process", "--output", "out\xff\xfe/dir"});
  EXPECT_EQ(parsed.exit_status, 0);
  EXPECT_EQ(parsed.standard_output, "output=out\xff\xfe/dir");
  EXPECT_EQ(parsed.standard_error, "");

  const ProcessResult help = run_on_pipes({"help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.standard_output.starts_with("Vantel Studio offline image engine\n\nUsage: vantel-core <COMMAND>\n"));
  EXPECT_EQ(help.standard_error, "");

  const ProcessResult no_arguments = run_on_pipes({});
  EXPECT_EQ(no_arguments.exit_status, 2);
  EXPECT_EQ(no_arguments.standard_output, "");
  EXPECT_EQ(no_arguments.standard_error, help.standard_output);

  const ProcessResult usage_error = run_on_pipes({"process", "--output", "a", "--output", "a"});
  EXPECT_EQ(usage_error.exit_status, 2);
  EXPECT_EQ(usage_error.standard_output, "");
  EXPECT_EQ(usage_error.standard_error,
            "error: the argument '--output <OUTPUT>' cannot be used multiple times\n\n"
            "Usage: vantel-core process --output <OUTPUT>\n\nFor more information, try '--help'.\n");
}

TEST(CommandLineProcess, HelpToAClosedPipeStillExitsWithZero) {
  int out_pipe[2];
  ASSERT_EQ(::pipe(out_pipe), 0);
  ::close(out_pipe[0]);  // nobody reads: the write fails with EPIPE
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  std::vector<std::string> arguments = {"vantel-core", "--help"};
  std::vector<std::string> environment = PLAIN_ENVIRONMENT;
  auto argv = c_strings(arguments);
  auto envp = c_strings(environment);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, PROBE.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  EXPECT_EQ(exit_status_of(pid), 0);
}

TEST(CommandLineProcess, ColourOnlyOnATerminalOrWhenForced) {
  const std::string coloured_heading = "\x1b[1m\x1b[31merror:\x1b[0m";
  const ProcessResult piped = run_on_pipes({"proces"});
  EXPECT_EQ(piped.standard_error.find('\x1b'), std::string::npos);

  std::vector<std::string> forced = PLAIN_ENVIRONMENT;
  forced.push_back("CLICOLOR_FORCE=1");
  EXPECT_TRUE(run_on_pipes({"proces"}, forced).standard_error.starts_with(coloured_heading));

  const ProcessResult terminal = run_on_terminal({"proces"}, PLAIN_ENVIRONMENT);
  EXPECT_EQ(terminal.exit_status, 2);
  EXPECT_NE(terminal.standard_output.find(coloured_heading), std::string::npos) << terminal.standard_output;
  EXPECT_NE(terminal.standard_output.find("unrecognized subcommand"), std::string::npos);

  std::vector<std::string> no_colour = PLAIN_ENVIRONMENT;
  no_colour.push_back("NO_COLOR=1");
  const ProcessResult terminal_without_colour = run_on_terminal({"proces"}, no_colour);
  EXPECT_NE(terminal_without_colour.standard_output.find("error: unrecognized subcommand 'proces'"), std::string::npos);
  EXPECT_EQ(terminal_without_colour.standard_output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vantel::app
