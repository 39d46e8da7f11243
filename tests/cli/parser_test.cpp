/*
 * Tests the generic command-line parser on a small definition named 'tool', together with the
 * helpers it uses for messages. These are Jaro similarity for suggestions, the colour decision
 * from the environment, and StyledText's two renderings. outcome_text reduces a parse to
 * '<parsed>' or to the plain text of the failure, which also carries generated help. Each parse
 * builds a fresh definition, so no state is shared between cases.
 */
#include "cli/parser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/jaro_similarity.h"
#include "cli/terminal_colour.h"

namespace vantel::cli {
namespace {

// A definition unlike vantel-core's, to reach what its own definition never uses: short options
// with values, flags, optional options, two close subcommand names, a required subcommand
// without help-on-no-arguments.
CliCommand tool_command() {
  CliCommand root = cli_new_command("tool");
  CliCommand start = cli_new_command("start");
  cli_add_option(start, CliOption{.id = "out", .long_name = "out", .short_name = 'o', .value_name = "FILE",
                                  .required = false, .help = "Where to write"});
  // The empty value_name makes verbose a flag that takes no value.
  cli_add_option(start, CliOption{.id = "verbose", .long_name = "verbose", .short_name = 'v', .value_name = "",
                                  .required = false, .help = "Talk more"});
  cli_add_subcommand(root, std::move(start));
  cli_add_subcommand(root, cli_new_command("stats"));
  // Making the subcommand required turns a bare 'tool' into an error listing start, stats and the
  // added help subcommand.
  cli_set_subcommand_required(root, true);
  return root;
}

std::string outcome_text(const std::vector<std::string>& arguments) {
  auto matches = cli_try_parse(tool_command(), arguments);
  // Help texts come back through the failure path too, so both kinds show up as text.
  return matches ? std::string("<parsed>") : matches.error().text.plain();
}

const std::string TRY_HELP = "\nFor more information, try '--help'.\n";

TEST(CliParser, ShortOptionsTakeTheirValueAttachedOrNext) {
  // Forms covered: a separate value, an attached value, a value attached after '=', a value
  // clustered after the flag -v, and the long name followed by a flag.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"tool", "start", "-o", "f"}, {"tool", "start", "-of"}, {"tool", "start", "-o=f"},
           {"tool", "start", "-vo", "f"}, {"tool", "start", "--out", "f", "-v"}}) {
    auto matches = cli_try_parse(tool_command(), arguments);
    ASSERT_TRUE(matches.has_value()) << arguments[2] << "\n" << matches.error().text.plain();
    auto subcommand = cli_take_subcommand(*matches);
    ASSERT_TRUE(subcommand.has_value());
    EXPECT_EQ(subcommand->name, "start");
    auto out = cli_take_path_value(subcommand->matches, "out");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->native(), "f");
    EXPECT_FALSE(cli_take_path_value(subcommand->matches, "out").has_value()) << "a value is moved out once";
  }
}

TEST(CliParser, GeneratedTextsOfAGeneralDefinition) {
  struct Case {
    std::vector<std::string> arguments;
    std::string text;
  };
  // Cases worth tracing: 'help help' prints the help subcommand's own help, with no options
  // section. The error for '-o=' names the long form '--out <FILE>' and has no usage line. A dash
  // followed by byte FF shows that byte as U+FFFD.
  const std::vector<Case> cases = {
      {{"tool", "start", "-h"},
       "Usage: tool start [OPTIONS]\n\nOptions:\n"
       "  -o, --out <FILE>  Where to write\n"
       "  -v, --verbose     Talk more\n"
       "  -h, --help        Print help\n"},
      {{"tool", "help", "help"},
       "Print this message or the help of the given subcommand(s)\n\n"
       "Usage: tool help [COMMAND]...\n\n"
       "Arguments:\n"
       "  [COMMAND]...  Print help for the subcommand(s)\n"},
      // The help subcommand has no help option, so its errors offer none.
      {{"tool", "help", "help", "start"}, "error: unrecognized subcommand 'start'\n\nUsage: tool help [COMMAND]...\n"},
      {{"tool"},
       "error: 'tool' requires a subcommand but one was not provided\n  [subcommands: start, stats, help]\n\n"
       "Usage: tool <COMMAND>\n" + TRY_HELP},
      {{"tool", "stat"},
       "error: unrecognized subcommand 'stat'\n\n  tip: some similar subcommands exist: 'start', 'stats'\n\n"
       "Usage: tool <COMMAND>\n" + TRY_HELP},
      {{"tool", "start", "-v", "--verbose"},
       "error: the argument '--verbose' cannot be used multiple times\n\nUsage: tool start [OPTIONS]\n" + TRY_HELP},
      // The usage line is the command's own, with nothing of what was typed or suggested.
      {{"tool", "start", "--verbose=yes"},
       "error: unexpected value 'yes' for '--verbose' found; no more were expected\n\nUsage: tool start [OPTIONS]\n" +
           TRY_HELP},
      {{"tool", "start", "-v", "--verbos"},
       "error: unexpected argument '--verbos' found\n\n  tip: a similar argument exists: '--verbose'\n\n"
       "Usage: tool start [OPTIONS]\n" + TRY_HELP},
      {{"tool", "--hlep"},
       "error: unexpected argument '--hlep' found\n\n  tip: a similar argument exists: '--help'\n\nUsage: tool <COMMAND>\n" +
           TRY_HELP},
      // After "--" a word is a plain one, even when it is close to a subcommand's name.
      {{"tool", "--", "stat"}, "error: unexpected argument 'stat' found\n\nUsage: tool <COMMAND>\n" + TRY_HELP},
      {{"tool", "--", "stats"},
       "error: unexpected argument 'stats' found\n\n  tip: subcommand 'stats' exists; to use it, remove the '--' before "
       "it\n\nUsage: tool <COMMAND>\n" + TRY_HELP},
      {{"tool", "start", "-o="}, "error: a value is required for '--out <FILE>' but none was supplied\n" + TRY_HELP},
      {{"tool", "start", "-\xff"}, "error: unexpected argument '-\xef\xbf\xbd' found\n\nUsage: tool start [OPTIONS]\n" + TRY_HELP},
      // Arguments that are not UTF-8 never match a name, wherever they stand.
      {{"tool", "--outx", "\xff", "start"},
       "error: unexpected argument '--outx' found\n\n  tip: 'start --out' exists\n\nUsage: tool <COMMAND>\n" + TRY_HELP},
      {{"tool", "--\xff=1"}, "error: unexpected argument '--\xef\xbf\xbd' found\n\nUsage: tool <COMMAND>\n" + TRY_HELP},
  };
  // Every case has at least two arguments, so arguments[1] is defined.
  for (const Case& c : cases) EXPECT_EQ(outcome_text(c.arguments), c.text) << c.arguments[1];
}

TEST(JaroSimilarity, MatchesKnownValues) {
  // An empty pair counts as equal, and one empty side gives 0.
  EXPECT_DOUBLE_EQ(jaro_similarity(U"", U""), 1.0);
  EXPECT_DOUBLE_EQ(jaro_similarity(U"a", U""), 0.0);
  EXPECT_DOUBLE_EQ(jaro_similarity(U"a", U"a"), 1.0);
  // No character is shared, because the comparison is case sensitive.
  EXPECT_DOUBLE_EQ(jaro_similarity(U"process", U"PROCESS"), 0.0);
  // Worked example: all 6 characters match, and th against ht gives one transposition, so (6/6 +
  // 6/6 + 5/6) / 3 = 0.94444.
  EXPECT_NEAR(jaro_similarity(U"martha", U"marhta"), 0.9444444, 1e-6);
  EXPECT_NEAR(jaro_similarity(U"dixon", U"dicksonx"), 0.7666667, 1e-6);
  // hlep against help: 4 matches and one transposition give (1 + 1 + 3/4) / 3 = 0.91667, high
  // enough for the '--help' tip in the parser tests.
  EXPECT_NEAR(jaro_similarity(U"hlep", U"help"), 0.9166667, 1e-6);
}

TEST(JaroSimilarity, SuggestsOnlyAboveTheThresholdFromLeastToMostSimilar) {
  const std::vector<std::string> names = {"process", "help", "proc"};
  // 'proc' comes before 'process', so the closer name is last; 'help' falls below the threshold.
  EXPECT_EQ(names_similar_to("proces", names), (std::vector<std::string>{"proc", "process"}));
  EXPECT_TRUE(names_similar_to("version", names).empty());
  // "bar" and "baz" are 7/9 alike: just above the threshold.
  EXPECT_EQ(names_similar_to("bar", std::vector<std::string>{"baz"}), std::vector<std::string>{"baz"});
}

// The cases fix the precedence. NO_COLOR=1 wins even over CLICOLOR_FORCE. A non-empty
// CLICOLOR_FORCE other than '0' turns colour on even on a pipe and overrides CLICOLOR=0.
// CLICOLOR=0 turns colour off, and on a pipe CLICOLOR=1 alone does not turn it on. TERM=dumb turns
// colour off unless CLICOLOR=1 is set or CI is present, even empty, though CLICOLOR=0 keeps it
// off.
TEST(TerminalColour, FollowsTheEnvironmentConventionsInOrder) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    bool is_terminal;
    Environment environment;
    bool colour;
  };
  const std::vector<Case> cases = {
      {true, {}, true},
      {false, {}, false},
      {true, {{"TERM", "xterm-256color"}}, true},
      {true, {{"NO_COLOR", "1"}}, false},
      {true, {{"NO_COLOR", ""}}, true},  // empty means unset
      {true, {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, false},
      {false, {{"CLICOLOR_FORCE", "1"}}, true},
      {false, {{"CLICOLOR_FORCE", "0"}}, false},
      {false, {{"CLICOLOR_FORCE", ""}}, false},
      {true, {{"CLICOLOR", "0"}}, false},
      {true, {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "yes"}}, true},
      {false, {{"CLICOLOR", "1"}}, false},
      {true, {{"TERM", "dumb"}}, false},
      {true, {{"TERM", "dumb"}, {"CLICOLOR", "1"}}, true},
      {true, {{"TERM", "dumb"}, {"CI", ""}}, true},
      {true, {{"TERM", "dumb"}, {"CLICOLOR", "0"}, {"CI", "true"}}, false},
  };
  for (const Case& c : cases) {
    // Absent variables give nullopt, which is distinct from an empty value; the CI and NO_COLOR
    // cases rely on that difference.
    const EnvironmentLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(std::string(name));
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    // Describes the case in the failure message, for example 'terminal NO_COLOR=1'.
    std::string described = c.is_terminal ? "terminal" : "pipe";
    for (const auto& [name, value] : c.environment) described += " " + name + "=" + value;
    EXPECT_EQ(colour_enabled(c.is_terminal, lookup), c.colour) << described;
  }
}

TEST(StyledText, PlainHasNoEscapesAndAnsiWrapsStyledRuns) {
  StyledText text("error:", TextStyle::error);
  text.append(" plain");
  EXPECT_EQ(text.plain(), "error: plain");
  // The styled run is wrapped in escapes that end with a reset; the appended plain part gets none.
  EXPECT_EQ(text.ansi(), "\x1b[1m\x1b[31merror:\x1b[0m plain");
}

}  // namespace
}  // namespace vantel::cli
