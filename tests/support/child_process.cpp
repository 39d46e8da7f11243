/*
 * Starts a program for a test with fork and execve, joins its standard streams to pipes or a
 * pseudo-terminal, and reads them with poll until they end and the child is reaped. The
 * constructor prepares every descriptor and C string in a Launch before forking, so the child runs
 * only async-signal-safe calls in become_program, and a close-on-exec report pipe tells the parent
 * whether execve worked. send_input_and_close, read_output_line and finish_until all read through
 * pump, which appends to output_ and error_. finish_until then collects exit status and peak
 * memory with wait4 and, for held-open input, keeps what the child never read.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vantel::testing {
namespace {

// Call right after the failing call, while errno still belongs to it.
void must(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed: " + std::strerror(errno));
}

// The pointers aim into `texts`, so they are valid only while `texts` lives; the trailing nullptr
// ends the array as execve requires.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Setting fd to -1 makes a second close a no-op, which lets close_all and the destructor close
// members that are already closed.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The test process itself must survive writing into a child that has already exited.
void ignore_sigpipe_in_tests() {
  // A function-local static is initialised once, even when tests start children from several
  // threads.
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// Everything the child needs between fork and exec, prepared beforehand: the child of a
// multi-threaded test may make only async-signal-safe calls, so it allocates nothing.
struct Launch {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* working_directory = nullptr;  // nullptr: unchanged
  int input = -1;                           // descriptors that become 0, 1 and 2; -1: closed
  int output = -1;
  int error = -1;
  bool new_session_on_terminal = false;     // `input` is a terminal that becomes the controlling one
  const std::vector<ResourceLimit>* limits = nullptr;
  int report = -1;                          // close-on-exec pipe that receives errno on failure
};

// errno is saved first because write may change it; _exit skips destructors and atexit handlers,
// which must not run in the forked copy of the test.
[[noreturn]] void fail_in_child(int report) {
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// `fd` as descriptor `target` of the child, without close-on-exec; -1 closes `target`.
void place_descriptor(int fd, int target, int report) {
  // dup2 onto itself does nothing and would leave close-on-exec set, and every pipe here is
  // O_CLOEXEC, so the flag is cleared instead.
  if (fd < 0) {
    close(target);
  } else if (fd == target) {
    if (fcntl(fd, F_SETFD, 0) != 0) fail_in_child(report);
  } else if (dup2(fd, target) < 0) {
    fail_in_child(report);
  }
}

// Runs only in the child; execve returns only on failure, and each failure reports errno to the
// parent and exits with 127.
[[noreturn]] void become_program(const Launch& launch) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  // The test process ignores SIGPIPE, and an ignored disposition survives execve, so it must be
  // reset explicitly.
  if (sigaction(SIGPIPE, &default_action, nullptr) != 0) fail_in_child(launch.report);
  sigset_t none;
  sigemptyset(&none);
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail_in_child(launch.report);
  // setsid leaves the child with no controlling terminal, which TIOCSCTTY needs before it can
  // adopt the slave; `input` is still the open slave at this point.
  if (launch.new_session_on_terminal) {
    if (setsid() < 0 || ioctl(launch.input, TIOCSCTTY, 0) != 0) fail_in_child(launch.report);
  }
  place_descriptor(launch.input, STDIN_FILENO, launch.report);
  place_descriptor(launch.output, STDOUT_FILENO, launch.report);
  place_descriptor(launch.error, STDERR_FILENO, launch.report);
  if (launch.working_directory != nullptr && chdir(launch.working_directory) != 0) fail_in_child(launch.report);
  // launch.limits must not be null; the constructor always points it at spec.limits.
  for (const ResourceLimit& limit : *launch.limits) {
    // Soft and hard limits are equal, so {RLIMIT_AS, 60000 * 1024} caps the address space at
    // 61440000 bytes with no room to raise it.
    const rlimit value{static_cast<rlim_t>(limit.value), static_cast<rlim_t>(limit.value)};
    if (setrlimit(limit.resource, &value) != 0) fail_in_child(launch.report);
  }
  execve(launch.program, launch.argv, launch.envp);
  fail_in_child(launch.report);
}

}  // namespace

ChildProcess::ChildProcess(const ChildSpec& spec) {
  ignore_sigpipe_in_tests();
  const bool terminal = spec.output == StandardOutput::terminal;
  // Descriptors that only the child keeps; the parent closes them once the child has started.
  std::vector<int> child_ends;
  // Used on every failure path; since close_fd resets to -1, it may run after some descriptors
  // were already closed.
  auto close_all = [&] {
    for (int& fd : child_ends) close_fd(fd);
    close_fd(input_fd_);
    close_fd(held_input_reader_fd_);
    close_fd(output_fd_);
    close_fd(error_fd_);
  };
  Launch launch;
  try {
    // On a terminal the slave is all three streams and the master is read as output, so input_fd_
    // and error_fd_ stay -1: standard error arrives in the output, and send_input_and_close writes
    // nothing.
    if (terminal) {
      int master = -1;
      int slave = -1;
      must(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "openpty");
      output_fd_ = master;
      child_ends.push_back(slave);
      // openpty gives descriptors without close-on-exec; setting it keeps them out of other
      // children, and place_descriptor clears it only on descriptors 0, 1 and 2.
      must(fcntl(master, F_SETFD, FD_CLOEXEC) == 0 && fcntl(slave, F_SETFD, FD_CLOEXEC) == 0, "fcntl");
      launch.input = launch.output = launch.error = slave;
      launch.new_session_on_terminal = true;
    } else {
      int in_pipe[2];
      int err_pipe[2];
      must(pipe2(in_pipe, O_CLOEXEC) == 0, "pipe2");
      input_fd_ = in_pipe[1];
      child_ends.push_back(in_pipe[0]);
      // The test's own copy of the reading end keeps the pipe readable after the child exits, so
      // finish_until can collect what is left.
      if (spec.input == StandardInput::held_open) held_input_reader_fd_ = fcntl(in_pipe[0], F_DUPFD_CLOEXEC, 0);
      must(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe2");
      error_fd_ = err_pipe[0];
      child_ends.push_back(err_pipe[1]);
      launch.input = in_pipe[0];
      launch.error = err_pipe[1];
      // With StandardOutput::closed, launch.output stays -1 and descriptor 1 is closed in the
      // child.
      if (spec.output != StandardOutput::closed) {
        int out_pipe[2];
        must(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe2");
        output_fd_ = out_pipe[0];
        child_ends.push_back(out_pipe[1]);
        launch.output = out_pipe[1];
        // The pipe exists but has no reader, so the child's first write to standard output meets a
        // broken pipe.
        if (spec.output == StandardOutput::closed_reader) close_fd(output_fd_);
      }
      if (!spec.waiting_input.empty()) {
        // Written before the start, so the child finds it waiting; it must fit in the pipe.
        must(fcntl(input_fd_, F_SETFL, O_NONBLOCK) == 0, "fcntl");
        const ssize_t put = write(input_fd_, spec.waiting_input.data(), spec.waiting_input.size());
        must(put == static_cast<ssize_t>(spec.waiting_input.size()), "writing the waiting input");
        must(fcntl(input_fd_, F_SETFL, 0) == 0, "fcntl");
      }
    }
  } catch (...) {
    close_all();
    throw;
  }

  // argv[0] is argv0 when set, else the program path.
  std::vector<std::string> argv_texts{spec.argv0.empty() ? spec.program : spec.argv0};
  argv_texts.insert(argv_texts.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<std::string> env_texts = spec.environment;
  const auto argv = c_strings(argv_texts);
  const auto envp = c_strings(env_texts);
  launch.program = spec.program.c_str();
  launch.argv = argv.data();
  launch.envp = envp.data();
  launch.working_directory = spec.working_directory.empty() ? nullptr : spec.working_directory.c_str();
  launch.limits = &spec.limits;

  // Made last, once every earlier step that can fail is done.
  int report_pipe[2];
  if (pipe2(report_pipe, O_CLOEXEC) != 0) {
    const int error = errno;
    close_all();
    throw std::runtime_error("cannot start " + spec.program + ": pipe2 failed: " + std::strerror(error));
  }
  launch.report = report_pipe[1];
  pid_ = fork();
  if (pid_ == 0) become_program(launch);
  // Saved before the close calls below can overwrite errno.
  const int fork_error = errno;
  // The parent must drop its copy of the write end, or the read below would never see end of file
  // after a successful exec; closing the child ends lets output pipes reach end of file when the
  // child exits.
  close(report_pipe[1]);
  for (int& fd : child_ends) close_fd(fd);
  if (pid_ < 0) {
    close(report_pipe[0]);
    close_all();
    throw std::runtime_error("cannot start " + spec.program + ": fork failed: " + std::strerror(fork_error));
  }
  // The report pipe closes on exec; an errno arriving instead means the program never started.
  int child_error = 0;
  ssize_t got;
  // Returns 0 when exec closed the pipe and sizeof(int) when the child wrote its errno; EINTR is
  // retried.
  while ((got = read(report_pipe[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  close(report_pipe[0]);
  // The failed child is reaped so it leaves no zombie, and pid_ is reset so the destructor sends
  // no kill.
  if (got > 0) {
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    close_all();
    throw std::runtime_error("cannot start " + spec.program + ": " + std::strerror(child_error));
  }
}

// After finish pid_ is -1, so only a child the test never finished is killed and reaped here.
ChildProcess::~ChildProcess() {
  close_fd(input_fd_);
  close_fd(held_input_reader_fd_);
  close_fd(output_fd_);
  close_fd(error_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// poll ignores negative descriptors, so closed pipes and a missing extra_write_fd simply take no
// part.
bool ChildProcess::pump(int timeout_ms, int extra_write_fd, bool* writable) {
  pollfd fds[3] = {{output_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}, {extra_write_fd, POLLOUT, 0}};
  // With nothing to poll, poll with timeout -1 would block forever.
  if (output_fd_ < 0 && error_fd_ < 0 && extra_write_fd < 0) return false;
  int ready = poll(fds, 3, timeout_ms);
  if (ready < 0) {
    // An interrupted poll returns true, so callers just loop.
    must(errno == EINTR, "poll");
    return true;
  }
  // Any event counts, POLLERR and POLLHUP included, so a writer then tries write and learns of a
  // gone reader from its error.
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
      // End of a pipe, or EIO from a terminal whose other side has gone.
      close_fd(*fd_of[i]);
    }
  }
  // Only the two output pipes count; extra_write_fd does not keep the caller looping.
  return output_fd_ >= 0 || error_fd_ >= 0;
}

// Each round reads output first so a child blocked on a full output pipe can go on reading; EAGAIN
// is retried, while EPIPE and the like end the sending, since SIGPIPE is ignored. Empty text just
// closes the pipe.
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

// output_ keeps everything and output_consumed_ marks the unread start. Text after the last line
// feed is never returned as a line: for "a\nb" this gives "a", then nullopt, though "b" stays in
// output_.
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

ProgramRun ChildProcess::finish() { return finish_until(std::nullopt); }

ProgramRun ChildProcess::finish_within(std::chrono::milliseconds limit) {
  return finish_until(std::chrono::steady_clock::now() + limit);
}

ProgramRun ChildProcess::finish_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  ProgramRun run;
  // Milliseconds left before the deadline, -1 without one; 0 once it has passed.
  auto time_left = [&]() -> int {
    if (!deadline) return -1;
    // Rounding up keeps a fraction left from counting as expired: 2.4 ms left gives 3.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  auto kill_at_deadline = [&] {
    run.timed_out = true;
    kill(pid_, SIGKILL);
  };
  // Closing input gives the child end of file; held-open input stays open until after the exit.
  if (held_input_reader_fd_ < 0) close_fd(input_fd_);
  for (;;) {
    const int left = time_left();
    if (left == 0) {
      kill_at_deadline();
      break;
    }
    // The loop ends when both streams have ended or the deadline passes.
    if (!pump(left)) break;
  }
  close_fd(output_fd_);
  close_fd(error_fd_);

  int status = 0;
  rusage usage{};
  for (;;) {
    // With a deadline and no kill yet, WNOHANG polls every 5 ms, so a child that closed its
    // streams but keeps running is still killed on time; otherwise wait blocks.
    const pid_t waited = wait4(pid_, &status, run.timed_out || !deadline ? 0 : WNOHANG, &usage);
    if (waited == pid_) break;
    must(waited == 0 || errno == EINTR, "waitpid");
    if (waited == 0 && time_left() == 0) {
      kill_at_deadline();
    } else if (waited == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  pid_ = -1;
  // A child killed by a signal leaves exit_status as ProgramRun sets it by default.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  // Linux reports ru_maxrss in kilobytes.
  run.peak_rss_kib = usage.ru_maxrss;

  if (held_input_reader_fd_ >= 0) {
    // The write end is still open, so a blocking read would never see end of file; non-blocking
    // makes it stop at EAGAIN once the pipe is empty.
    must(fcntl(held_input_reader_fd_, F_SETFL, O_NONBLOCK) == 0, "fcntl");
    char buffer[65536];
    for (ssize_t got; (got = read(held_input_reader_fd_, buffer, sizeof buffer)) > 0;) {
      unread_input_.append(buffer, static_cast<std::size_t>(got));
    }
    close_fd(held_input_reader_fd_);
    close_fd(input_fd_);
  }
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
