// The command line of the built vantel-core, as a caller meets it: the exact bytes on each stream,
// the exit status, that help and usage errors neither read standard input nor create anything,
// and how the program name and the --output value travel from argv to the texts and the disk.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/engine_harness.h"
#include "support/help_texts.h"

namespace vantel::e2e {
namespace {

const std::string BINARY = VANTEL_CORE_BINARY;

// No colour settings: the texts must be plain because the streams are pipes, not because the
// environment asks for it.
const std::vector<std::string> ENVIRONMENT = {"PATH=/usr/bin:/bin", "VANTEL_THREADS=2"};

using testing::process_help;
using testing::PROCESS_USAGE;
using testing::root_help;
using testing::ROOT_USAGE;
using testing::TRY_HELP;

struct CliRun {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;       // -1: killed (by the deadline or a signal)
  bool timed_out = false;
  std::string unread_input;   // what was still waiting in the standard input pipe afterwards
};

struct CliStart {
  std::string program = BINARY;  // the file started
  std::string argv0 = BINARY;    // the program name the child sees
  std::string working_directory;
  std::string waiting_input;     // put into the standard input pipe before the start
};

// The binary started as `argv0` in `working_directory`.
CliStart started_as(const std::string& argv0, const fs::path& working_directory, const std::string& waiting_input = "") {
  CliStart start;
  start.argv0 = argv0;
  start.working_directory = working_directory.string();
  start.waiting_input = waiting_input;
  return start;
}

// Starts the program with its standard input on a pipe that stays open, and never closed, for the
// whole run: a child that reads it waits forever and is killed at the deadline. Whatever was put
// into the pipe beforehand and is still there afterwards is returned, to show what was not read.
CliRun run_cli(const std::vector<std::string>& arguments, const CliStart& start = {}) {
  testing::ChildSpec spec{.program = start.program,
                          .arguments = arguments,
                          .environment = ENVIRONMENT,
                          .working_directory = start.working_directory,
                          .argv0 = start.argv0,
                          .input = testing::StandardInput::held_open,
                          .waiting_input = start.waiting_input};
  CliRun run;
  try {
    testing::ChildProcess child(spec);
    const testing::ProgramRun finished = child.finish_within(std::chrono::seconds(20));
    run.standard_output = finished.standard_output;
    run.standard_error = finished.standard_error;
    run.exit_status = finished.exit_status;
    run.timed_out = finished.timed_out;
    run.unread_input = child.unread_input();
  } catch (const std::runtime_error& error) {
    ADD_FAILURE() << error.what();
  }
  return run;
}

class CommandLineE2eTest : public EngineTest {
 protected:
  // A fresh, empty working directory for one case.
  fs::path empty_directory(const std::string& name) {
    const fs::path path = dir / name;
    fs::create_directory(path);
    return path;
  }

  std::string one_file_request() const {
    return request_json({fixture("rgb8.png").string()}, R"({"quality":80,"format":"png"})");
  }
};

struct TextCase {
  std::vector<std::string> arguments;
  std::string text;
};

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

TEST_F(CommandLineE2eTest, HelpGoesToStandardOutputWithStatusZeroAndTouchesNothing) {
  const std::vector<TextCase> cases = {
      {{"-h"}, root_help("vantel-core")},
      {{"--help"}, root_help("vantel-core")},
      {{"help"}, root_help("vantel-core")},
      {{"help", "process"}, process_help("vantel-core")},
      {{"process", "-h"}, process_help("vantel-core")},
      {{"process", "--output", "D", "-h"}, process_help("vantel-core")},
      {{"process", "--output=D", "--help"}, process_help("vantel-core")},
  };
  int index = 0;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const fs::path cwd = empty_directory("help" + std::to_string(index++));
    // Standard input stays an open pipe that is never written: any read would hang the child.
    const CliRun run = run_cli(c.arguments, started_as("vantel-core", cwd));
    EXPECT_FALSE(run.timed_out) << "the help waited on standard input";
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, c.text);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_TRUE(fs::is_empty(cwd)) << "the help created something";
  }
}

TEST_F(CommandLineE2eTest, NoArgumentsOrALoneDoubleDashShowTheRootHelpAsAnError) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    SCOPED_TRACE(joined(arguments));
    const CliRun run = run_cli(arguments, started_as("vantel-core", dir));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, root_help("vantel-core"));
    EXPECT_EQ(run.standard_output, "");
  }
}

TEST_F(CommandLineE2eTest, UsageErrorsPrintTheirExactTextReadNothingAndCreateNothing) {
  const std::string value_required = "error: a value is required for '--output <OUTPUT>' but none was supplied\n";
  const std::vector<TextCase> cases = {
      {{"proces"},
       "error: unrecognized subcommand 'proces'\n\n  tip: a similar subcommand exists: 'process'\n" + ROOT_USAGE + TRY_HELP},
      {{"PROCESS"}, "error: unrecognized subcommand 'PROCESS'\n" + ROOT_USAGE + TRY_HELP},
      {{"process"},
       "error: the following required arguments were not provided:\n  --output <OUTPUT>\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output"}, value_required + TRY_HELP},
      {{"process", "--output="}, value_required + TRY_HELP},
      {{"process", "--output", ""}, value_required + TRY_HELP},
      {{"process", "--output", "out", "--output", "out"},
       "error: the argument '--output <OUTPUT>' cannot be used multiple times\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output", "-x"}, "error: unexpected argument '-x' found\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output", "out", "extra"}, "error: unexpected argument 'extra' found\n" + PROCESS_USAGE + TRY_HELP},
      {{"--output", "out", "process"},
       "error: unexpected argument '--output' found\n\n  tip: 'process --output' exists\n" + ROOT_USAGE + TRY_HELP},
      {{"process", "--out", "out"},
       "error: unexpected argument '--out' found\n\n  tip: a similar argument exists: '--output'\n" + PROCESS_USAGE +
           TRY_HELP},
      {{"--", "process"},
       "error: unexpected argument 'process' found\n\n  tip: subcommand 'process' exists; to use it, remove the '--' "
       "before it\n" + ROOT_USAGE + TRY_HELP},
      {{"--version"}, "error: unexpected argument '--version' found\n" + ROOT_USAGE + TRY_HELP},
      {{"-V"}, "error: unexpected argument '-V' found\n" + ROOT_USAGE + TRY_HELP},
      // The usage line is that of the command where the error occurred, without the suggestion.
      {{"--hex"}, "error: unexpected argument '--hex' found\n\n  tip: a similar argument exists: '--help'\n" + ROOT_USAGE +
                      TRY_HELP},
      {{"process", "--hlep"},
       "error: unexpected argument '--hlep' found\n\n  tip: a similar argument exists: '--help'\n" + PROCESS_USAGE + TRY_HELP},
      {{"--help=x"}, "error: unexpected value 'x' for '--help' found; no more were expected\n" + ROOT_USAGE + TRY_HELP},
      // A word after a lone "--" is a plain word, not a subcommand name.
      {{"--", "foo"}, "error: unexpected argument 'foo' found\n" + ROOT_USAGE + TRY_HELP},
  };
  // A valid request waits in standard input: it must still be there when the child has gone.
  const std::string request = one_file_request();
  int index = 0;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const fs::path cwd = empty_directory("usage" + std::to_string(index++));
    const CliRun run =
        run_cli(c.arguments, started_as("vantel-core", cwd, request));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, c.text);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.unread_input, request) << "standard input was read";
    EXPECT_TRUE(fs::is_empty(cwd)) << "a usage error created something";
  }
}

TEST_F(CommandLineE2eTest, UsageLinesNameTheProgramByTheLastComponentOfWhatStartedIt) {
  const fs::path link = dir / "convert.bin";
  fs::create_symlink(BINARY, link);
  struct Case {
    CliStart start;
    std::string name;
  };
  CliStart through_link = started_as(link.string(), dir);
  through_link.program = link.string();
  const std::vector<Case> cases = {
      {through_link, "convert.bin"},
      // The name the caller typed, not the file it resolves to.
      {started_as("tools/engine.v2", dir), "engine.v2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.argv0);
    const CliStart& start = c.start;
    const CliRun help = run_cli({"--help"}, start);
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.standard_output, root_help(c.name));
    const CliRun missing = run_cli({"process"}, start);
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(missing.standard_error, "error: the following required arguments were not provided:\n  --output "
                                      "<OUTPUT>\n\nUsage: " + c.name + " process --output <OUTPUT>\n" + TRY_HELP);
    EXPECT_EQ(run_cli({"help", "process"}, start).standard_output, process_help(c.name));
  }
}

TEST_F(CommandLineE2eTest, OutputValueAfterEqualsSignOrAsNextArgumentGivesTheSameRun) {
  const std::string request = one_file_request();
  const fs::path out = dir / "out";
  std::vector<std::string> standard_outputs;
  std::vector<std::string> written;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"process", "--output", out.string()},
        std::vector<std::string>{"process", "--output=" + out.string()}}) {
    SCOPED_TRACE(joined(arguments));
    fs::remove_all(out);
    testing::ChildSpec spec = engine_spec(out.string());
    spec.arguments = arguments;
    spec.environment = ENVIRONMENT;
    const testing::ProgramRun run = testing::run_child(spec, request);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    standard_outputs.push_back(run.standard_output);
    ASSERT_TRUE(fs::is_regular_file(out / "rgb8.png"));
    written.push_back(read_file(out / "rgb8.png"));
  }
  EXPECT_EQ(standard_outputs[0], standard_outputs[1]);
  EXPECT_EQ(written[0], written[1]);
  const auto lines = output_lines(standard_outputs[0]);
  ASSERT_EQ(lines.size(), 2u);
  const auto progress = parse_event_line(lines[0]);
  ASSERT_TRUE(progress) << lines[0];
  EXPECT_EQ(progress->file, (out / "rgb8.png").string());
  EXPECT_EQ(progress->output_bytes, written[0].size());
  EXPECT_EQ(lines[1], complete_line(1, 1));
}

// Values the shell would pass through untouched reach the disk byte for byte, relative to the
// working directory; only the event text stands U+FFFD in for bytes that are not UTF-8.
TEST_F(CommandLineE2eTest, OutputValueReachesTheDiskUnchanged) {
  struct Case {
    std::string argument;
    std::string directory;  // as created in the working directory
    std::string file_text;  // the progress line's `file`
  };
  const std::vector<Case> cases = {
      {"--output=-x", "-x", "-x/rgb8.png"},
      {"--output=o\xffut", "o\xffut", "o\xef\xbf\xbdut/rgb8.png"},
      {"--output=\xc3(\xe2\x82\xac", "\xc3(\xe2\x82\xac", "\xef\xbf\xbd(\xe2\x82\xac/rgb8.png"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    const fs::path cwd = empty_directory("value" + std::to_string(index++));
    testing::ChildSpec spec = engine_spec("unused", EngineStart{}.in_directory(cwd.string()));
    spec.arguments = {"process", c.argument};
    spec.environment = ENVIRONMENT;
    const testing::ProgramRun run = testing::run_child(spec, one_file_request());
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    EXPECT_TRUE(fs::is_regular_file(cwd / c.directory / "rgb8.png"));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(cwd)) entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{c.directory});
    const auto lines = output_lines(run.standard_output);
    ASSERT_EQ(lines.size(), 2u);
    const auto progress = parse_event_line(lines[0]);
    ASSERT_TRUE(progress) << lines[0];
    EXPECT_EQ(progress->file, c.file_text);
    EXPECT_EQ(lines[1], complete_line(1, 1));
  }
}

}  // namespace
}  // namespace vantel::e2e
