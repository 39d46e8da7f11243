/*
 * Checks the vantel-core command definition from build_command against the generic parser. Parsing
 * a list of arguments either yields the process subcommand's output path or fails with a text, a
 * stream and an exit status. parse puts a program name in front, while parse_with_program takes
 * the list as given, so tests can vary the name. Help requests also come back as failures, with
 * status 0 on standard output; usage errors go to standard error with status 2. Expected texts are
 * built from the shared help and usage strings of support/help_texts.
 */
#include "app/command_definition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/parser.h"
#include "support/help_texts.h"

namespace vantel::app {
namespace {

using cli::CliStream;

using testing::PROCESS_USAGE;
using testing::ROOT_USAGE;
using testing::TRY_HELP;
// Built once, before the tests run; the help cases hold pointers to these two strings.
const std::string ROOT_HELP = testing::root_help();
const std::string PROCESS_HELP = testing::process_help();

// The observable result of one parse: either the output directory or the text, stream and status.
struct ParseResult {
  // Set only when the parse succeeds, the subcommand is process, and it carries an output value.
  std::optional<std::string> output;
  std::string text;
  CliStream stream = CliStream::standard_output;
  // Stays -1 when the parse succeeds, since only the failure path sets it.
  int exit_status = -1;
};

ParseResult parse_with_program(std::vector<std::string> arguments) {
  auto matches = cli::cli_try_parse(build_command(), arguments);
  ParseResult result;
  if (!matches) {
    // plain() drops the styling, so texts compare the same whether colour would be on or not.
    result.text = matches.error().text.plain();
    result.stream = matches.error().stream;
    result.exit_status = matches.error().exit_status;
    return result;
  }
  auto subcommand = cli::cli_take_subcommand(*matches);
  // Success without the process subcommand leaves every field at its default.
  if (!subcommand || subcommand->name != PROCESS_SUBCOMMAND) return result;
  auto output = cli::cli_take_path_value(subcommand->matches, OUTPUT_OPTION_ID);
  // native() keeps the raw bytes, so values that are not UTF-8 compare byte for byte.
  if (output) result.output = output->native();
  return result;
}

ParseResult parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vantel-core");
  return parse_with_program(std::move(arguments));
}

TEST(CommandLine, OutputValueAfterEqualsOrAsNextArgument) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // A value after '=' keeps everything after the first '=', and a lone '-' or an attached '-x'
  // counts as a value; a separate '-x' is a usage error in a later test.
  const std::vector<Case> cases = {
      {{"process", "--output", "out/dir"}, "out/dir"},
      {{"process", "--output=out/dir"}, "out/dir"},
      {{"process", "--output=-x"}, "-x"},
      {{"process", "--output", "-"}, "-"},
      {{"process", "--output=a=b"}, "a=b"},
      {{"process", "--output", "\xff\xfe d\xc3"}, "\xff\xfe d\xc3"},  // not UTF-8: passed through unchanged
      {{"process", "--output=\xed\xa0\x80"}, "\xed\xa0\x80"},
  };
  for (const Case& c : cases) {
    const ParseResult result = parse(c.arguments);
    // ASSERT stops the loop at the first case without a value, showing its last argument and the
    // parser's text.
    ASSERT_TRUE(result.output.has_value()) << c.arguments.back() << "\n" << result.text;
    EXPECT_EQ(*result.output, c.output);
  }
}

TEST(CommandLine, HelpRequestsPrintHelpOnStandardOutputWithStatusZero) {
  struct Case {
    std::vector<std::string> arguments;
    const std::string* help;
  };
  // Once a help flag is seen, help wins even over a later unknown option, and '-h' before
  // 'process' gives the root help.
  const std::vector<Case> cases = {
      {{"-h"}, &ROOT_HELP},
      {{"--help"}, &ROOT_HELP},
      {{"help"}, &ROOT_HELP},
      {{"-h", "process"}, &ROOT_HELP},
      {{"process", "-h"}, &PROCESS_HELP},
      {{"process", "--help"}, &PROCESS_HELP},
      {{"process", "--output", "dir", "-h"}, &PROCESS_HELP},
      {{"process", "--output=dir", "--help", "--bogus"}, &PROCESS_HELP},
      {{"help", "process"}, &PROCESS_HELP},
  };
  for (const Case& c : cases) {
    const ParseResult result = parse(c.arguments);
    EXPECT_EQ(result.text, *c.help) << c.arguments.front();
    EXPECT_EQ(result.stream, CliStream::standard_output);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.output.has_value());
  }
}

TEST(CommandLine, NoArgumentsShowTheRootHelpAsAnError) {
  // An empty list and a lone '--' both count as no arguments.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    const ParseResult result = parse(arguments);
    EXPECT_EQ(result.text, ROOT_HELP);
    EXPECT_EQ(result.stream, CliStream::standard_error);
    EXPECT_EQ(result.exit_status, 2);
  }
  // Without even a program name, the parser still answers with the root help and status 2.
  const ParseResult without_program_name = parse_with_program({});
  EXPECT_EQ(without_program_name.text, ROOT_HELP);
  EXPECT_EQ(without_program_name.exit_status, 2);
}

TEST(CommandLine, UsageErrorsHaveTheirExactTexts) {
  struct Case {
    std::vector<std::string> arguments;
    std::string text;
  };
  // Matching is case sensitive, so 'PROCESS' gets no tip, and after 'help' a close name gets none
  // either. '-xyz' is reported as its first short flag '-x', and the byte FF shows as U+FFFD, the
  // bytes EF BF BD.
  const std::vector<Case> cases = {
      {{"proces"},
       "error: unrecognized subcommand 'proces'\n\n  tip: a similar subcommand exists: 'process'\n" + ROOT_USAGE + TRY_HELP},
      {{"PROCESS"}, "error: unrecognized subcommand 'PROCESS'\n" + ROOT_USAGE + TRY_HELP},
      {{"help", "proces"}, "error: unrecognized subcommand 'proces'\n" + ROOT_USAGE + TRY_HELP},
      {{"process"},
       "error: the following required arguments were not provided:\n  --output <OUTPUT>\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output"}, "error: a value is required for '--output <OUTPUT>' but none was supplied\n" + TRY_HELP},
      {{"process", "--output="}, "error: a value is required for '--output <OUTPUT>' but none was supplied\n" + TRY_HELP},
      {{"process", "--output", ""}, "error: a value is required for '--output <OUTPUT>' but none was supplied\n" + TRY_HELP},
      {{"process", "--output", "--"}, "error: a value is required for '--output <OUTPUT>' but none was supplied\n" + TRY_HELP},
      // The value's checks come when the option is complete, so a help flag in the value's place
      // finds --output still without one.
      {{"process", "--output", "-h"}, "error: a value is required for '--output <OUTPUT>' but none was supplied\n" + TRY_HELP},
      {{"process", "--output", "a", "--output"},
       "error: a value is required for '--output <OUTPUT>' but none was supplied\n" + TRY_HELP},
      {{"process", "--", "--output", "a"}, "error: unexpected argument '--output' found\n" + PROCESS_USAGE + TRY_HELP},
      {{"--", "proces"}, "error: unexpected argument 'proces' found\n" + ROOT_USAGE + TRY_HELP},
      {{"process", "--output", "a", "--output", "a"},
       "error: the argument '--output <OUTPUT>' cannot be used multiple times\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output=a", "--output=b"},
       "error: the argument '--output <OUTPUT>' cannot be used multiple times\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output", "-x"}, "error: unexpected argument '-x' found\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output", "-xyz"}, "error: unexpected argument '-x' found\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--output", "dir", "extra"}, "error: unexpected argument 'extra' found\n" + PROCESS_USAGE + TRY_HELP},
      {{"--output", "dir", "process"},
       "error: unexpected argument '--output' found\n\n  tip: 'process --output' exists\n" + ROOT_USAGE + TRY_HELP},
      {{"--output=dir"}, "error: unexpected argument '--output' found\n" + ROOT_USAGE + TRY_HELP},
      {{"-V"}, "error: unexpected argument '-V' found\n" + ROOT_USAGE + TRY_HELP},
      {{"--version"}, "error: unexpected argument '--version' found\n" + ROOT_USAGE + TRY_HELP},
      {{"process", "--version"}, "error: unexpected argument '--version' found\n" + PROCESS_USAGE + TRY_HELP},
      {{"process", "--out", "dir"},
       "error: unexpected argument '--out' found\n\n  tip: a similar argument exists: '--output'\n" + PROCESS_USAGE +
           TRY_HELP},
      {{"process", "--outptu=dir"},
       "error: unexpected argument '--outptu' found\n\n  tip: a similar argument exists: '--output'\n" + PROCESS_USAGE +
           TRY_HELP},
      {{"process", "--output", "dir", "--hlep"},
       "error: unexpected argument '--hlep' found\n\n  tip: a similar argument exists: '--help'\n" + PROCESS_USAGE + TRY_HELP},
      {{"--", "process"},
       "error: unexpected argument 'process' found\n\n  tip: subcommand 'process' exists; to use it, remove the '--' "
       "before it\n" + ROOT_USAGE + TRY_HELP},
      {{"\xff"}, "error: unrecognized subcommand '\xef\xbf\xbd'\n" + ROOT_USAGE + TRY_HELP},
  };
  for (const Case& c : cases) {
    const ParseResult result = parse(c.arguments);
    // Each case starts with at least one argument, so front() is defined.
    EXPECT_EQ(result.text, c.text) << "arguments begin with " << c.arguments.front();
    EXPECT_EQ(result.stream, CliStream::standard_error);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_FALSE(result.output.has_value());
  }
}

// 'help' alone equals no arguments in text only; the streams and statuses differ, as the tests
// above show.
TEST(CommandLine, HelpAloneAndNoArgumentsGiveTheSameText) {
  EXPECT_EQ(parse({"help"}).text, parse({}).text);
  EXPECT_EQ(parse({"help", "process"}).text, parse({"process", "-h"}).text);
}

TEST(CommandLine, ProgramNameIsTheLastPathComponentAsTyped) {
  struct Case {
    std::string program;
    std::string root_usage;
    std::string process_usage;
  };
  // Traced cases: a full path keeps only 'vantel-core.exe', and a trailing slash still gives
  // 'engine'. An empty name, '/', 'bin/..' and a non-UTF-8 name fall back to 'vantel-core' in the
  // root usage, and the subcommand's usage then has no program name in front.
  const std::vector<Case> cases = {
      {"/opt/vantel/bin/vantel-core.exe", "vantel-core.exe <COMMAND>", "vantel-core.exe process --output <OUTPUT>"},
      {"./engine/", "engine <COMMAND>", "engine process --output <OUTPUT>"},
      {"", "vantel-core <COMMAND>", "process --output <OUTPUT>"},
      {"/", "vantel-core <COMMAND>", "process --output <OUTPUT>"},
      {"bin/..", "vantel-core <COMMAND>", "process --output <OUTPUT>"},
      {"bin/vantel\xff", "vantel-core <COMMAND>", "process --output <OUTPUT>"},
  };
  for (const Case& c : cases) {
    const std::string root_help = parse_with_program({c.program, "-h"}).text;
    // The usage line runs from 'Usage: ' to the next newline of the help text.
    const std::size_t usage_start = root_help.find("Usage: ");
    ASSERT_NE(usage_start, std::string::npos);
    EXPECT_EQ(root_help.substr(usage_start, root_help.find('\n', usage_start) - usage_start), "Usage: " + c.root_usage)
        << c.program;
    // A missing --output shows the subcommand usage, where the program name appears as in the root
    // usage or not at all.
    EXPECT_EQ(parse_with_program({c.program, "process"}).text,
              "error: the following required arguments were not provided:\n  --output <OUTPUT>\n\nUsage: " +
                  c.process_usage + "\n" + TRY_HELP)
        << c.program;
  }
}

}  // namespace
}  // namespace vantel::app
