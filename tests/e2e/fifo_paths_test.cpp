// FIFOs among the paths a batch touches. One that nobody writes or reads must not hold the batch in
// open() forever; a pipe that someone is writing is read like a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A run that takes longer than this counts as stuck.
constexpr auto PROMPT = std::chrono::seconds(8);
// When the rescue below steps in: well past PROMPT, so a rescued run always fails on its time.
constexpr auto PATIENCE = std::chrono::seconds(15);

// Opens a FIFO from the other side once PATIENCE has passed, again and again until destroyed, so
// an engine stuck in open() on it wakes up and the test ends on a failure instead of hanging.
class FifoRescue {
 public:
  enum class Side { writer, reader };

  FifoRescue(fs::path fifo, Side side) : fifo_(std::move(fifo)), side_(side), thread_([this] { run(); }) {}
  ~FifoRescue() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;

 private:
  bool stopped_within(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return stop_.wait_for(lock, wait, [this] { return stopped_; });
  }

  void run() {
    if (stopped_within(std::chrono::duration_cast<std::chrono::milliseconds>(PATIENCE))) return;
    do {
      if (side_ == Side::writer) {
        // Succeeds only while a reader waits; closing at once gives that reader its end of file.
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      } else {
        // Releases a writer stuck in open(), then takes what it writes until it closes.
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        char chunk[65536];
        for (;;) {
          pollfd ready{fd, POLLIN, 0};
          ::poll(&ready, 1, 100);
          const ssize_t n = ::read(fd, chunk, sizeof chunk);
          if (n == 0 || (n < 0 && errno != EAGAIN) || stopped_within(std::chrono::milliseconds(0))) break;
        }
        ::close(fd);
      }
    } while (!stopped_within(std::chrono::milliseconds(100)));
  }

  fs::path fifo_;
  Side side_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopped_ = false;
  std::thread thread_;
};

class FifoPathsTest : public EngineTest {
 protected:
  void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path; }

  // Runs the engine on `request`, rescuing it from `fifo` should it get stuck there, and fails
  // the test when the run was not prompt.
  testing::ProgramRun run_promptly(const std::string& request, const fs::path& fifo, FifoRescue::Side side) {
    const auto start = Clock::now();
    testing::ProgramRun run;
    {
      FifoRescue rescue(fifo, side);
      run = run_engine((dir / "out").string(), request);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took, PROMPT) << "the batch waited on " << fifo << " for " << took.count() << " ms";
    return run;
  }

  std::string progress_file(const std::string& line) {
    const auto event = parse_event_line(line);
    return event && event->type == "progress" ? *event->file : "not a progress line: " + line;
  }
};

TEST_F(FifoPathsTest, AnInputFifoWithoutAWriterReadsAsEmptyAndFailsAsUnreadable) {
  make_fifo(dir / "waiting.png");
  write_png(dir / "white.png", solid_picture(40, 30, 255, 255, 255));
  const testing::ProgramRun run = run_promptly(
      request_json({(dir / "waiting.png").string(), (dir / "white.png").string()}, R"({"quality":80,"format":"png"})"),
      dir / "waiting.png", FifoRescue::Side::writer);

  EXPECT_EQ(run.exit_status, 1);
  const std::vector<std::string> lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), 3u) << run.standard_output;
  EXPECT_EQ(progress_file(lines[0]), (dir / "out" / "white.png").string());
  EXPECT_EQ(lines[1], error_line("image.unreadable"));
  EXPECT_EQ(lines[2], complete_line(1, 2));
  EXPECT_FALSE(fs::exists(dir / "out" / "waiting.png"));
}

TEST_F(FifoPathsTest, AWatermarkFifoWithoutAWriterIsSkipped) {
  make_fifo(dir / "mark.png");
  write_png(dir / "white.png", solid_picture(200, 100, 255, 255, 255));
  const std::string options = R"({"quality":80,"format":"png","watermark":{"type":"image","value":)" +
                              json_string((dir / "mark.png").string()) + R"(,"opacity":1,"position":"top-left"}})";
  const testing::ProgramRun run =
      run_promptly(request_json({(dir / "white.png").string()}, options), dir / "mark.png", FifoRescue::Side::writer);

  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  const std::vector<std::string> lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), 2u) << run.standard_output;
  EXPECT_EQ(progress_file(lines[0]), (dir / "out" / "white.png").string());
  const auto out = decode_rgba8(dir / "out" / "white.png");
  ASSERT_TRUE(out);
  EXPECT_EQ(pixel_text(*out, 30, 30), "255,255,255,255");  // where the mark would be
}

TEST_F(FifoPathsTest, AnOutputFifoWithoutAReaderFailsAsUnwritable) {
  fs::create_directories(dir / "out");
  make_fifo(dir / "out" / "white.png");
  write_png(dir / "white.png", solid_picture(40, 30, 255, 255, 255));
  const testing::ProgramRun run =
      run_promptly(request_json({(dir / "white.png").string()}, R"({"quality":80,"format":"png"})"),
                   dir / "out" / "white.png", FifoRescue::Side::reader);

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, error_line("output.unwritable") + "\n" + complete_line(0, 1) + "\n");
  EXPECT_TRUE(fs::is_fifo(dir / "out" / "white.png"));
}

// The way a shell's process substitution hands a program a pipe: a descriptor the program
// inherits, opened again by a name that links to it, while the writer is still at work.
TEST_F(FifoPathsTest, APipeThatSomeoneIsWritingIsReadAsUsual) {
  image::Picture picture = image::Picture::allocate(200, 200, image::PixelLayout::rgb8);
  std::uint32_t state = 7;
  for (std::uint8_t& sample : picture.samples<std::uint8_t>()) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<std::uint8_t>(state >> 24);
  }
  write_png(dir / "source.png", picture);
  const std::string bytes = read_file(dir / "source.png");
  ASSERT_GT(bytes.size(), 65536u) << "should not fit into the pipe at once";

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[0], F_SETFD, 0), 0);  // the engine inherits the reading end only
  fs::create_symlink("/dev/fd/" + std::to_string(ends[0]), dir / "piped.png");

  testing::ChildProcess engine(engine_spec((dir / "out").string()));
  ::close(ends[0]);
  // Half now, the rest after a pause: a reader left non-blocking would meet EAGAIN in between.
  std::thread writer([&] {
    // Stops early only when the engine no longer reads (SIGPIPE is ignored in the tests).
    auto write_all = [&](std::size_t from, std::size_t to) {
      while (from < to) {
        const ssize_t n = ::write(ends[1], bytes.data() + from, to - from);
        if (n <= 0) return;
        from += static_cast<std::size_t>(n);
      }
    };
    write_all(0, bytes.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    write_all(bytes.size() / 2, bytes.size());
    ::close(ends[1]);
  });
  engine.send_input_and_close(request_json({(dir / "piped.png").string()}, R"({"quality":80,"format":"png"})"));
  const testing::ProgramRun run = engine.finish();
  writer.join();

  EXPECT_EQ(run.exit_status, 0) << run.standard_output << run.standard_error;
  const std::vector<std::string> lines = output_lines(run.standard_output);
  ASSERT_EQ(lines.size(), 2u) << run.standard_output;
  EXPECT_EQ(progress_file(lines[0]), (dir / "out" / "piped.png").string());
  EXPECT_EQ(read_file(dir / "out" / "piped.png"), bytes);
}

}  // namespace
}  // namespace vantel::e2e
