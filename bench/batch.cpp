// Whole batches through the built engine against the codec floor of the same batches, both as
// child processes: how close a parallel batch comes to the bare decode + encode, and what peak
// memory it takes to get there.
//
//   build/release/bench_batch [--rounds=N] [--batch=A|B|AB] [--threads=N]
//                             [--engine=PATH] [--floor=PATH]
//
// Batch A is 32 JPEGs of 4000 x 3000 resized into a 1920 x 1920 box (1920 x 1440), batch B 200
// JPEGs of 640 x 480 into a 256 x 256 box (256 x 192), both to JPEG at quality 85. The inputs are
// test cards with their own noise each, encoded as a camera would (quality 90, 4:2:0); they are
// made once into a temporary directory before any timing, and removed at the end.
//
// A round runs `vantel-core process --output DIR` with VANTEL_THREADS=N (default 8), writing the
// request on its standard input and reading its standard output to the end, then bench_batch_floor
// with N threads (see bench/floor/batch_floor.cpp: decode, encode a ready raster of the output
// size, write; no resize). Rounds alternate engine and floor so that both see the same load. Each
// child is timed from spawn to exit, and its peak resident memory is wait4()'s ru_maxrss. A run
// counts only when the child exits with 0 and every output file is a complete JPEG of the output
// size (the engine must also report a progress line for each), so a broken engine cannot look
// fast. Per batch it prints each round, the median of the rounds' engine/floor ratios and each
// side's peak memory over the rounds (1 MB = 2^20 bytes), then each side's median wall time and
// median CPU time (user + system of the child, from wait4()) with the median engine/floor ratio
// of each. While other programs share the cores, a child's wall time includes the time it waited
// for one, its CPU time does not: a CPU ratio near the wall ratio says the load did not skew it.
//
// The engine and the floor default to the programs next to this one in the build directory. The
// input files are in the page cache for both sides. On a shared machine, read the figures next to
// the load averages printed with them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// jpeglib.h relies on size_t and FILE being declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "photo_peer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int CORPUS_QUALITY = 90;
constexpr int OUTPUT_QUALITY = 85;
// Corpus generation runs before any timing; it leaves the other cores to the machine's other users.
constexpr unsigned GENERATOR_THREADS = 3;

// One of the two batches: its inputs and what the engine makes of them.
struct BatchShape {
  char name;
  unsigned files;
  std::uint32_t width, height;          // of each input
  std::uint32_t box;                    // the resize box, width = height
  std::uint32_t out_width, out_height;  // the input fitted into the box, keeping its aspect
};

constexpr BatchShape BATCH_A{'A', 32, 4000, 3000, 1920, 1920, 1440};
constexpr BatchShape BATCH_B{'B', 200, 640, 480, 256, 256, 192};

// The command line, with its defaults.
struct Settings {
  unsigned rounds = 5;
  unsigned threads = 8;
  std::vector<BatchShape> batches{BATCH_A, BATCH_B};
  fs::path engine, floor;
};

// Where one batch lives in the temporary directory.
struct BatchFiles {
  BatchShape shape;
  std::vector<fs::path> inputs;
  fs::path raster;  // the floor's picture to encode: out_width x out_height interleaved RGB
  fs::path engine_output, floor_output;
};

// What one child process did.
struct ChildRun {
  double wall_seconds = 0, cpu_seconds = 0;
  double peak_megabytes = 0;
  std::string standard_output;  // the engine's event lines; empty for the floor
  std::uintmax_t output_bytes = 0;  // of all the files it wrote
};

// One engine run and the floor run after it.
struct Round {
  ChildRun engine, floor;
};

// Says what went wrong on standard error and ends the benchmark with status 1 (this process
// has one thread).
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_batch: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

// ---- command line ----

// The option's value as a positive whole number; fails when it is not one.
unsigned parse_count(std::string_view text, std::string_view option) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) {
    fail(std::string(option) + " wants a positive whole number, not '" + std::string(text) + "'");
  }
  return value;
}

// The batches that --batch names.
std::vector<BatchShape> parse_batches(std::string_view text) {
  if (text == "A") return {BATCH_A};
  if (text == "B") return {BATCH_B};
  if (text == "AB") return {BATCH_A, BATCH_B};
  fail("--batch wants A, B or AB, not '" + std::string(text) + "'");
}

// The settings from the options described at the top of this file; fails on an unknown option
// or when the engine or the floor is not an executable program.
Settings read_command_line(int argc, char** argv) {
  Settings settings;
  const fs::path build_dir = fs::read_symlink("/proc/self/exe").parent_path();
  settings.engine = build_dir / "vantel-core";
  settings.floor = build_dir / "bench_batch_floor";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const std::size_t equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? "" : argument.substr(equals + 1);
    if (option == "--rounds") settings.rounds = parse_count(value, option);
    else if (option == "--threads") settings.threads = parse_count(value, option);
    else if (option == "--batch") settings.batches = parse_batches(value);
    else if (option == "--engine") settings.engine = value;
    else if (option == "--floor") settings.floor = value;
    else fail("unknown argument '" + std::string(argument) + "' (see the comment at the top of bench/batch.cpp)");
  }
  for (const fs::path& program : {settings.engine, settings.floor}) {
    if (::access(program.c_str(), X_OK) != 0) fail(program.string() + " is not an executable program");
  }
  return settings;
}

// ---- corpus ----

// The paths of one batch under `root`; creates nothing.
BatchFiles lay_out_batch(const fs::path& root, const BatchShape& shape) {
  const fs::path dir = root / std::string(1, shape.name);
  BatchFiles files{shape, {}, dir / "raster.rgb", dir / "engine_out", dir / "floor_out"};
  for (unsigned i = 0; i < shape.files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo_%03u.jpg", i);
    files.inputs.push_back(dir / "inputs" / name);
  }
  return files;
}

// Generating happens in a child process with several threads: at the first failure it says why
// and ends that process at once, which the parent reports.
[[noreturn]] void end_generator(const std::string& message) {
  std::fprintf(stderr, "bench_batch: generating the inputs: %s\n", message.c_str());
  std::_Exit(EXIT_FAILURE);
}

// libjpeg-turbo's fatal error handler while generating.
[[noreturn]] void end_generator_on_library_error(j_common_ptr codec) {
  char message[JMSG_LENGTH_MAX];
  codec->err->format_message(codec, message);
  end_generator(std::string("libjpeg-turbo: ") + message);
}

// Encodes interleaved RGB as a camera would: quality 90, chroma halved both ways.
void write_camera_jpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                       const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) end_generator("cannot create " + path.string());
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  errors.error_exit = end_generator_on_library_error;
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, file);
  compress.image_width = width;
  compress.image_height = height;
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, CORPUS_QUALITY, TRUE);
  compress.comp_info[0].h_samp_factor = compress.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) compress.comp_info[c].h_samp_factor = compress.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < compress.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(rgb.data() + std::size_t{compress.next_scanline} * width * 3);
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  if (std::fclose(file) != 0) end_generator("cannot write " + path.string());
}

// The floor's raster: the batch's first input decoded at the smallest of libjpeg-turbo's DCT
// scales (n/8) that covers the output size, its middle cut to that size. It is what the engine
// has to encode: a photo scaled down, whose noise the scaling has smoothed. A full-size test card
// at the output size would keep all its noise and cost the encoder about twice the bytes and time
// of the engine's picture, and a floor above the engine measures nothing.
std::vector<std::uint8_t> scaled_down_middle(const fs::path& input, std::uint32_t width, std::uint32_t height) {
  FILE* file = std::fopen(input.c_str(), "rb");
  if (file == nullptr) end_generator("cannot open " + input.string());
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  decompress.err = jpeg_std_error(&errors);
  errors.error_exit = end_generator_on_library_error;
  jpeg_create_decompress(&decompress);
  jpeg_stdio_src(&decompress, file);
  jpeg_read_header(&decompress, TRUE);
  decompress.out_color_space = JCS_RGB;
  decompress.scale_denom = 8;
  for (decompress.scale_num = 1; decompress.scale_num < 8; ++decompress.scale_num) {
    jpeg_calc_output_dimensions(&decompress);
    if (decompress.output_width >= width && decompress.output_height >= height) break;
  }
  jpeg_start_decompress(&decompress);
  if (decompress.output_width < width || decompress.output_height < height) end_generator("input smaller than output");
  const std::size_t left = (decompress.output_width - width) / 2, top = (decompress.output_height - height) / 2;
  std::vector<std::uint8_t> row(std::size_t{decompress.output_width} * 3), middle;
  while (decompress.output_scanline < decompress.output_height) {
    const std::size_t y = decompress.output_scanline;
    JSAMPROW target = row.data();
    jpeg_read_scanlines(&decompress, &target, 1);
    if (y >= top && y < top + height) middle.insert(middle.end(), row.begin() + left * 3, row.begin() + (left + width) * 3);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  std::fclose(file);
  return middle;
}

// Writes the bytes as the whole file.
void write_raw(const std::vector<std::uint8_t>& bytes, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) end_generator("cannot write " + path.string());
}

// Every input of the batch (each with its own noise), then the floor's raster.
void generate_batch(const BatchFiles& batch) {
  const BatchShape& shape = batch.shape;
  std::error_code error;
  fs::create_directories(batch.inputs.front().parent_path(), error);
  if (error) end_generator(error.message());
  std::atomic<std::size_t> next{0};
  const auto encode_inputs = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < batch.inputs.size();) {
      const auto seed = static_cast<std::uint32_t>(i + 1);
      write_camera_jpeg(vantel::bench::test_card_rgb(shape.width, shape.height, seed), shape.width, shape.height,
                        batch.inputs[i]);
    }
  };
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < GENERATOR_THREADS; ++t) workers.emplace_back(encode_inputs);
  workers.clear();  // joins
  write_raw(scaled_down_middle(batch.inputs.front(), shape.out_width, shape.out_height), batch.raster);
}

// Generates in a child process of its own. A spawned child starts with its parent's peak resident
// memory as its own (Linux carries the old address space's high-water mark over exec), so the
// hundreds of MB that generating takes must never be this process's.
void generate_corpus(const std::vector<BatchFiles>& batches) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    try {
      for (const BatchFiles& batch : batches) generate_batch(batch);
    } catch (const std::exception& error) {
      end_generator(error.what());
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("generating the corpus failed");
  }
}

// ---- children ----

// This process's environment with the thread-count settings replaced by VANTEL_THREADS=threads.
std::vector<std::string> child_environment(unsigned threads) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    if (variable.starts_with("VANTEL_THREADS=") || variable.starts_with("VANTEL_NUM_CPUS=")) continue;
    variables.emplace_back(variable);
  }
  variables.push_back("VANTEL_THREADS=" + std::to_string(threads));
  return variables;
}

// The null-terminated pointer list that posix_spawn takes, valid while `texts` lives unchanged.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Writes all the bytes, or as many as the reader takes before it closes its end.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return;  // the child stopped reading; its exit status tells why
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// Everything the descriptor gives until end of file.
std::string read_to_end(int fd) {
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// Runs the program with the arguments and environment, `input` on its standard input and its
// standard output collected (standard error stays this program's). Timed from spawn to exit;
// fails unless it exits with 0.
ChildRun run_child(std::vector<std::string> arguments, std::vector<std::string> environment, std::string_view input) {
  int to_child[2], from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) fail("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  // This process ignores SIGPIPE to survive a child that stops reading; the child must not.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const auto argv = pointers_to(arguments);
  const auto envp = pointers_to(environment);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (spawned != 0) fail("cannot start " + arguments[0]);
  write_all(to_child[1], input);
  ::close(to_child[1]);
  ChildRun run;
  run.standard_output = read_to_end(from_child[0]);
  ::close(from_child[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) fail("wait4 failed");
  const auto end = std::chrono::steady_clock::now();

  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (WIFSIGNALED(status)) fail(arguments[0] + " was killed by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) fail(arguments[0] + " exited with status " + std::to_string(WEXITSTATUS(status)));
  run.wall_seconds = std::chrono::duration<double>(end - start).count();
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peak_megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return run;
}

// The text as a JSON string, quotes included.
std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The engine's request for the batch: every input, JPEG at quality 85, resized into the box
// keeping the aspect.
std::string engine_request(const BatchFiles& batch) {
  std::string request = "{\"files\":[";
  for (const fs::path& input : batch.inputs) {
    if (&input != &batch.inputs.front()) request += ',';
    request += json_string(input.string());
  }
  const std::string box = std::to_string(batch.shape.box);
  request += "],\"options\":{\"quality\":" + std::to_string(OUTPUT_QUALITY) + ",\"format\":\"jpg\",\"resize\":{\"width\":" +
             box + ",\"height\":" + box + ",\"keepAspect\":true}}}\n";
  return request;
}

// Starts with an empty directory, so that only this run's files can be counted.
void empty_directory(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

// One engine run over the batch, into its emptied output directory.
ChildRun run_engine(const Settings& settings, const BatchFiles& batch) {
  empty_directory(batch.engine_output);
  return run_child({settings.engine.string(), "process", "--output", batch.engine_output.string()},
                   child_environment(settings.threads), engine_request(batch));
}

// One floor run over the batch, into its emptied output directory.
ChildRun run_floor(const Settings& settings, const BatchFiles& batch) {
  empty_directory(batch.floor_output);
  std::vector<std::string> arguments{settings.floor.string(), std::to_string(settings.threads), batch.raster.string(),
                                     std::to_string(batch.shape.out_width), std::to_string(batch.shape.out_height),
                                     batch.floor_output.string()};
  for (const fs::path& input : batch.inputs) arguments.push_back(input.string());
  return run_child(std::move(arguments), child_environment(settings.threads), "");
}

// ---- checks ----

// Whether the file is a whole JPEG (SOI first, EOI last) whose frame header gives this size.
bool is_complete_jpeg_of_size(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t n = bytes.size();
  if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[n - 2] != 0xFF || bytes[n - 1] != 0xD9) return false;
  for (std::size_t at = 2; at + 4 <= n;) {
    if (bytes[at] != 0xFF) return false;
    const std::uint8_t marker = bytes[at + 1];
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const bool frame_header = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame_header) {
      if (at + 9 > n) return false;
      const std::uint32_t frame_height = std::uint32_t{bytes[at + 5]} << 8 | bytes[at + 6];
      const std::uint32_t frame_width = std::uint32_t{bytes[at + 7]} << 8 | bytes[at + 8];
      return frame_width == width && frame_height == height;
    }
    at += 2 + length;
  }
  return false;
}

// Fails unless the directory holds exactly one complete JPEG of the output size per input.
// Returns their size in bytes.
std::uintmax_t check_outputs(const fs::path& dir, const BatchShape& shape, const char* side) {
  unsigned found = 0;
  std::uintmax_t bytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!is_complete_jpeg_of_size(entry.path(), shape.out_width, shape.out_height)) {
      fail(std::string(side) + " wrote " + entry.path().string() + ", not a whole " + std::to_string(shape.out_width) +
           " x " + std::to_string(shape.out_height) + " JPEG");
    }
    ++found;
    bytes += entry.file_size();
  }
  if (found != shape.files) {
    fail(std::string(side) + " wrote " + std::to_string(found) + " files of " + std::to_string(shape.files));
  }
  return bytes;
}

// Fails unless the engine reported one progress line per file and a completion line.
void check_engine_events(const std::string& events, const BatchShape& shape) {
  unsigned progress = 0;
  bool complete = false;
  for (std::size_t start = 0; start < events.size();) {
    const std::size_t end = std::min(events.find('\n', start), events.size());
    const std::string_view line = std::string_view(events).substr(start, end - start);
    if (line.starts_with("{\"type\":\"progress\"")) ++progress;
    if (line.starts_with("{\"type\":\"complete\"")) complete = true;
    start = end + 1;
  }
  if (progress != shape.files || !complete) {
    fail("the engine reported " + std::to_string(progress) + " progress lines of " + std::to_string(shape.files) +
         (complete ? "" : " and no completion"));
  }
}

// ---- report ----

// The middle value, or the mean of the two middle ones; `values` must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The machine's load averages over 1, 5 and 15 minutes, which the wall times depend on.
void print_load(const char* when) {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// What the batch is, and the head of its table of rounds.
void print_batch_heading(const BatchShape& shape, const Settings& settings) {
  std::printf("\nbatch %c: %u JPEGs of %u x %u into a %u x %u box (%u x %u), quality %d, %u threads\n", shape.name,
              shape.files, shape.width, shape.height, shape.box, shape.box, shape.out_width, shape.out_height,
              OUTPUT_QUALITY, settings.threads);
  print_load("before");
  std::printf("round  engine s  floor s  engine/floor  engine CPU s  floor CPU s  engine MB  floor MB\n");
}

// One row of the table.
void print_round(unsigned number, const Round& round) {
  std::printf("%5u  %8.3f  %7.3f  %12.3f  %12.2f  %11.2f  %9.1f  %8.1f\n", number, round.engine.wall_seconds,
              round.floor.wall_seconds, round.engine.wall_seconds / round.floor.wall_seconds, round.engine.cpu_seconds,
              round.floor.cpu_seconds, round.engine.peak_megabytes, round.floor.peak_megabytes);
  std::fflush(stdout);
}

// The batch's figures: the median ratio, each side's peak memory, and the mean output size.
void print_batch_summary(const BatchShape& shape, const std::vector<Round>& rounds) {
  std::vector<double> ratios;
  double engine_peak = 0, floor_peak = 0;
  for (const Round& round : rounds) {
    ratios.push_back(round.engine.wall_seconds / round.floor.wall_seconds);
    engine_peak = std::max(engine_peak, round.engine.peak_megabytes);
    floor_peak = std::max(floor_peak, round.floor.peak_megabytes);
  }
  print_load("after");
  std::printf("batch %c: median engine/floor wall time %.3f over %zu rounds; peak RSS engine %.1f MB, floor %.1f MB\n",
              shape.name, median(ratios), rounds.size(), engine_peak, floor_peak);
  // Each median is taken on its own, so the ratios need not be the quotients of the times.
  const auto median_of = [&](auto figure) {
    std::vector<double> values;
    for (const Round& round : rounds) values.push_back(figure(round));
    return median(values);
  };
  std::printf("batch %c: median wall time engine %.3f s, floor %.3f s, engine/floor %.3f\n", shape.name,
              median_of([](const Round& r) { return r.engine.wall_seconds; }),
              median_of([](const Round& r) { return r.floor.wall_seconds; }),
              median_of([](const Round& r) { return r.engine.wall_seconds / r.floor.wall_seconds; }));
  std::printf("batch %c: median CPU time (user + system) engine %.3f s, floor %.3f s, engine/floor %.3f\n", shape.name,
              median_of([](const Round& r) { return r.engine.cpu_seconds; }),
              median_of([](const Round& r) { return r.floor.cpu_seconds; }),
              median_of([](const Round& r) { return r.engine.cpu_seconds / r.floor.cpu_seconds; }));
  // Similar sizes say that the floor's encoder had as much to do as the engine's.
  const auto kilobytes_per_file = [&](std::uintmax_t bytes) { return static_cast<double>(bytes) / 1024.0 / shape.files; };
  std::printf("batch %c: mean output file engine %.1f KB, floor %.1f KB\n", shape.name,
              kilobytes_per_file(rounds.back().engine.output_bytes), kilobytes_per_file(rounds.back().floor.output_bytes));
}

// ---- the benchmark ----

// The rounds of one batch, each checked, printed as they finish and then summed up.
void measure_batch(const Settings& settings, const BatchFiles& batch) {
  print_batch_heading(batch.shape, settings);
  std::vector<Round> rounds;
  for (unsigned number = 1; number <= settings.rounds; ++number) {
    Round round;
    round.engine = run_engine(settings, batch);
    check_engine_events(round.engine.standard_output, batch.shape);
    round.engine.output_bytes = check_outputs(batch.engine_output, batch.shape, "the engine");
    round.floor = run_floor(settings, batch);
    round.floor.output_bytes = check_outputs(batch.floor_output, batch.shape, "the floor");
    print_round(number, round);
    rounds.push_back(round);
  }
  print_batch_summary(batch.shape, rounds);
}

// The temporary directory, removed however the benchmark ends short of a crash.
struct TemporaryDirectory {
  fs::path path = fs::temp_directory_path() / ("vantel_bench_batch_" + std::to_string(::getpid()));
  TemporaryDirectory() { fs::create_directories(path); }
  ~TemporaryDirectory() { fs::remove_all(path); }
};

// The whole benchmark; returns the exit status.
int run(int argc, char** argv) {
  const Settings settings = read_command_line(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);
  static TemporaryDirectory scratch;  // static: fail() exits, which still runs its destructor
  std::vector<BatchFiles> batches;
  for (const BatchShape& shape : settings.batches) batches.push_back(lay_out_batch(scratch.path, shape));
  std::printf("engine %s\nfloor  %s\ngenerating the inputs in %s ...\n", settings.engine.c_str(),
              settings.floor.c_str(), scratch.path.c_str());
  std::fflush(stdout);
  generate_corpus(batches);
  for (const BatchFiles& batch : batches) measure_batch(settings, batch);
  rusage own{};
  ::getrusage(RUSAGE_SELF, &own);
  // Every child's peak starts at this program's, so it must stay far below theirs.
  std::printf("\nthis program's own peak RSS, under every child's: %.1f MB\n", static_cast<double>(own.ru_maxrss) / 1024.0);
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    fail(error.what());
  }
}
