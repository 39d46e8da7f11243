// The definition of a command line: commands, their options and their subcommands, as the
// program describes itself to the parser (cli/parser.h).
//
// A definition holds only what the program declares. The parser adds the rest itself: the help
// option -h/--help on every command and, on every command that has subcommands, the subcommand
// `help`. The order of the calls below is the order of the help lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantel::cli {

// One named option. It takes exactly one value when `value_name` is set (given after "=" or as the
// next argument, never empty, at most once); without a value name it is a flag.
struct CliOption {
  std::string id;                  // the key under which the parse result holds the value
  std::string long_name;           // without the leading "--"
  std::optional<char> short_name;  // without the leading "-"; none for a long-only option
  std::string value_name;          // shown as <VALUE_NAME> in help and usage
  bool required = false;
  std::string help;                // one-line description; empty for none
};

struct CliCommand {
  std::string name;
  std::string about;  // shown at the top of this command's help; empty for none
  std::vector<CliOption> options;
  std::vector<CliCommand> subcommands;
  bool subcommand_required = false;
  // Started with no argument at all, the command shows its help as an error (standard error,
  // exit status 2) instead of any other outcome.
  bool help_when_no_arguments = false;
};

// A command with this name and nothing else.
CliCommand cli_new_command(std::string name);
// Appends an option to the command's options.
void cli_add_option(CliCommand& command, CliOption option);
// Appends a subcommand; it is listed after those added before it.
void cli_add_subcommand(CliCommand& parent, CliCommand subcommand);
void cli_set_about(CliCommand& command, std::string about);
void cli_set_subcommand_required(CliCommand& command, bool required);
void cli_set_help_when_no_arguments(CliCommand& command, bool enabled);

}  // namespace vantel::cli
