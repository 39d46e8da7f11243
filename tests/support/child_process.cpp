#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace vantel::testing {
namespace {

void must(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(errno));
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The test process itself must survive writing into a child that has already exited.
void ignore_sigpipe_in_tests() {
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

ChildProcess::ChildProcess(const ChildSpec& spec) {
  ignore_sigpipe_in_tests();
  int in_pipe[2];
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  must(pipe2(in_pipe, O_CLOEXEC) == 0, "pipe2");
  must(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe2");
  if (spec.output != StandardOutput::closed) must(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe2");
  if (spec.output == StandardOutput::closed_reader) close_fd(out_pipe[0]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  if (spec.output == StandardOutput::closed) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  if (!spec.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, spec.working_directory.c_str());
  }

  // The tests ignore SIGPIPE; the child must start with the default a real caller gives it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_texts{spec.program};
  argv_texts.insert(argv_texts.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<std::string> env_texts = spec.environment;
  auto argv = c_strings(argv_texts);
  auto envp = c_strings(env_texts);
  const int spawned = posix_spawn(&pid_, spec.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in_pipe[0]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  close(err_pipe[1]);
  input_fd_ = in_pipe[1];
  output_fd_ = out_pipe[0];
  error_fd_ = err_pipe[0];
  if (spawned != 0) {
    pid_ = -1;
    close_fd(input_fd_);
    close_fd(output_fd_);
    close_fd(error_fd_);
    throw std::runtime_error("cannot start " + spec.program);
  }
}

ChildProcess::~ChildProcess() {
  close_fd(input_fd_);
  close_fd(output_fd_);
  close_fd(error_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool ChildProcess::pump(int timeout_ms, int extra_write_fd, bool* writable) {
  pollfd fds[3] = {{output_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}, {extra_write_fd, POLLOUT, 0}};
  if (output_fd_ < 0 && error_fd_ < 0 && extra_write_fd < 0) return false;
  int ready = poll(fds, 3, timeout_ms);
  if (ready < 0) {
    must(errno == EINTR, "poll");
    return true;
  }
  if (writable != nullptr) *writable = fds[2].revents != 0;
  int* fd_of[2] = {&output_fd_, &error_fd_};
  std::string* sink_of[2] = {&output_, &error_};
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (*fd_of[i] < 0 || fds[i].revents == 0) continue;
    ssize_t got = read(*fd_of[i], buffer, sizeof buffer);
    if (got > 0) {
      sink_of[i]->append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close_fd(*fd_of[i]);
    }
  }
  return output_fd_ >= 0 || error_fd_ >= 0;
}

void ChildProcess::send_input_and_close(const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size() && input_fd_ >= 0) {
    bool writable = false;
    pump(-1, input_fd_, &writable);
    if (!writable) continue;
    ssize_t put = write(input_fd_, text.data() + sent, text.size() - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
    } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
      break;  // the child closed its standard input (or exited): the rest is not wanted
    }
  }
  close_fd(input_fd_);
}

std::optional<std::string> ChildProcess::read_output_line() {
  for (;;) {
    const std::size_t end = output_.find('\n', output_consumed_);
    if (end != std::string::npos) {
      std::string line = output_.substr(output_consumed_, end - output_consumed_);
      output_consumed_ = end + 1;
      return line;
    }
    if (output_fd_ < 0) return std::nullopt;
    pump(-1);
  }
}

void ChildProcess::close_output() { close_fd(output_fd_); }

ProgramRun ChildProcess::finish() {
  close_fd(input_fd_);
  while (pump(-1)) {
  }
  ProgramRun run;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) must(errno == EINTR, "waitpid");
  pid_ = -1;
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.standard_output = output_;
  run.standard_error = error_;
  return run;
}

ProgramRun run_child(const ChildSpec& spec, const std::string& input) {
  ChildProcess child(spec);
  child.send_input_and_close(input);
  return child.finish();
}

}  // namespace vantel::testing
