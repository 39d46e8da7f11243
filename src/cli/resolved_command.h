// ResolvedCommand: a command definition in the form the parser and its texts work on. It holds the
// definition's options and subcommands followed by what the parser generates (the help option and
// the help subcommand), and the names that the command's usage lines and messages show.
// Internal to the command-line parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace vantel::cli {

inline constexpr std::string_view CLI_HELP_OPTION_ID = "help";
inline constexpr std::string_view CLI_HELP_SUBCOMMAND_NAME = "help";

// An optional, repeatable positional argument; only the generated help subcommand has one.
struct CliPositional {
  std::string value_name;
  std::string help;
};

struct ResolvedCommand {
  std::string name;
  std::string about;
  std::string usage_name;  // how usage lines start: "prog", "prog process", or a bare fallback name
  std::string bin_name;    // how messages name the command
  std::vector<CliOption> options;
  std::vector<ResolvedCommand> subcommands;
  std::optional<CliPositional> positional;
  bool has_help_option = true;
  bool is_help_subcommand = false;
  bool subcommand_required = false;
  bool help_when_no_arguments = false;

  // The option with this long name (without dashes), or nullptr.
  const CliOption* find_long(std::string_view long_name) const;
  // The option with this short name, or nullptr.
  const CliOption* find_short(char32_t short_name) const;
  // The subcommand with this exact name, or nullptr.
  const ResolvedCommand* find_subcommand(std::string_view name) const;
  // The long names of the options, in display order.
  std::vector<std::string> long_names() const;
  // The names of the subcommands, in display order.
  std::vector<std::string> subcommand_names() const;
};

// The last path component of the first argument as the usage lines show it, or nothing when that
// component is missing (an empty argument, "/", ".", "..") or is not valid UTF-8.
std::optional<std::string> program_name_from(std::string_view first_argument);

// The definition with the generated parts added and the display names set. The root's names are
// `program_name` when known, else the command's own name; a subcommand's are the root's program name,
// a space and its own name, or its bare name when the program name is unknown.
ResolvedCommand resolve_command(const CliCommand& definition, const std::optional<std::string>& program_name);

}  // namespace vantel::cli
