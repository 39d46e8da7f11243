// The command line in a real process: which stream each text reaches, the exit statuses, bytes
// that are not UTF-8, and colour on a terminal but not on a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace vantel::app {
namespace {

using testing::ProgramRun;
using testing::StandardOutput;

// The probe program runs the real command line; as the first test shows, on success it writes
// 'output=' followed by the value.
const std::string PROBE = testing::test_program_path("cli_probe");
// A fixed environment for each run; TERM is not 'dumb', so colour turns on for a terminal unless a
// case adds NO_COLOR.
const std::vector<std::string> PLAIN_ENVIRONMENT = {"TERM=xterm-256color", "PATH=/usr/bin:/bin"};

// Runs the probe as "vantel-core" with the arguments and its standard streams as `output` says.
ProgramRun run_probe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        StandardOutput output) {
  // argv0 makes the usage lines read vantel-core, whatever the probe's file is called.
  return testing::run_child(testing::ChildSpec{.program = PROBE,
                                               .arguments = arguments,
                                               .environment = environment,
                                               .output = output,
                                               .argv0 = "vantel-core"},
                            "");
}

// Its standard streams on pipes.
ProgramRun run_on_pipes(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = PLAIN_ENVIRONMENT) {
  return run_probe(arguments, environment, StandardOutput::captured);
}

// All three standard streams on one pseudo-terminal; standard_output holds what it showed.
ProgramRun run_on_terminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  return run_probe(arguments, environment, StandardOutput::terminal);
}

// One run per outcome: a parsed value, a help request, no arguments, and a usage error.
TEST(CommandLineProcess, StreamsAndExitStatuses) {
  // The bytes FF FE reach standard output unchanged, so the value is passed through rather than
  // made lossy.
  const ProgramRun parsed = run_on_pipes({"process", "--output", "out\xff\xfe/dir"});
  EXPECT_EQ(parsed.exit_status, 0);
  EXPECT_EQ(parsed.standard_output, "output=out\xff\xfe/dir");
  EXPECT_EQ(parsed.standard_error, "");

  const ProgramRun help = run_on_pipes({"help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.standard_output.starts_with("Vantel Studio offline image engine\n\nUsage: vantel-core <COMMAND>\n"));
  EXPECT_EQ(help.standard_error, "");

  // No arguments print the same help as 'help', but on standard error with status 2.
  const ProgramRun no_arguments = run_on_pipes({});
  EXPECT_EQ(no_arguments.exit_status, 2);
  EXPECT_EQ(no_arguments.standard_output, "");
  EXPECT_EQ(no_arguments.standard_error, help.standard_output);

  const ProgramRun usage_error = run_on_pipes({"process", "--output", "a", "--output", "a"});
  EXPECT_EQ(usage_error.exit_status, 2);
  EXPECT_EQ(usage_error.standard_output, "");
  EXPECT_EQ(usage_error.standard_error,
            "error: the argument '--output <OUTPUT>' cannot be used multiple times\n\n"
            "Usage: vantel-core process --output <OUTPUT>\n\nFor more information, try '--help'.\n");
}

// The status of a help request does not depend on whether its text could be written.
TEST(CommandLineProcess, HelpToAClosedPipeStillExitsWithZero) {
  // Nobody reads: the write fails with EPIPE.
  EXPECT_EQ(run_probe({"--help"}, PLAIN_ENVIRONMENT, StandardOutput::closed_reader).exit_status, 0);
}

TEST(CommandLineProcess, ColourOnlyOnATerminalOrWhenForced) {
  // Bold, then red, then a reset after the heading, the same sequence StyledText::ansi writes for
  // the error style.
  const std::string coloured_heading = "\x1b[1m\x1b[31merror:\x1b[0m";
  const ProgramRun piped = run_on_pipes({"proces"});
  // On pipes with no colour variable set, not one escape byte appears.
  EXPECT_EQ(piped.standard_error.find('\x1b'), std::string::npos);

  std::vector<std::string> forced = PLAIN_ENVIRONMENT;
  forced.push_back("CLICOLOR_FORCE=1");
  // CLICOLOR_FORCE turns colour on even on a pipe.
  EXPECT_TRUE(run_on_pipes({"proces"}, forced).standard_error.starts_with(coloured_heading));

  // On the terminal, standard error shares the one pseudo-terminal, so its text shows up in
  // standard_output.
  const ProgramRun terminal = run_on_terminal({"proces"}, PLAIN_ENVIRONMENT);
  EXPECT_EQ(terminal.exit_status, 2);
  EXPECT_NE(terminal.standard_output.find(coloured_heading), std::string::npos) << terminal.standard_output;
  EXPECT_NE(terminal.standard_output.find("unrecognized subcommand"), std::string::npos);

  std::vector<std::string> no_colour = PLAIN_ENVIRONMENT;
  no_colour.push_back("NO_COLOR=1");
  // NO_COLOR removes colour even on a terminal.
  const ProgramRun terminal_without_colour = run_on_terminal({"proces"}, no_colour);
  EXPECT_NE(terminal_without_colour.standard_output.find("error: unrecognized subcommand 'proces'"), std::string::npos);
  EXPECT_EQ(terminal_without_colour.standard_output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vantel::app
