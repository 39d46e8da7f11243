// A small command-line parser: commands with subcommands, long and short options with one value
// each, required options, the generated help option and help subcommand, generated help and usage
// texts, and suggestions for mistyped names.
//
// The parse itself is a pure function of the definition and the arguments: it returns either the
// matches or the outcome that ends the program (a help text on standard output with status 0, or an
// error text or help-as-error on standard error with status 2). Only cli_exit_with_error and
// cli_parse touch the process. Everything here runs on the main thread before any other work.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/styled_text.h"

namespace vantel::cli {

// What the user gave for one command: option values by id, and the chosen subcommand with its own
// matches. Values are native strings, byte for byte as they were passed.
struct CliMatches {
  std::vector<std::pair<std::string, std::string>> values;  // (option id, value); flags have ""
  std::optional<std::string> subcommand_name;
  std::unique_ptr<CliMatches> subcommand_matches;
};

struct CliSubcommand {
  std::string name;
  CliMatches matches;
};

enum class CliStream { standard_output, standard_error };

// A parse that ends the program: the text to write, where to write it, and the exit status.
struct CliOutcome {
  StyledText text;
  CliStream stream;
  int exit_status;
};

// Parses `arguments` against `command`. The first argument is the program name: its last path
// component names the program in usage lines (the command's own name when it is missing or not
// valid UTF-8); the rest are parsed. Returns the matches, or the outcome for a help request or a
// usage error.
std::expected<CliMatches, CliOutcome> cli_try_parse(const CliCommand& command, std::span<const std::string> arguments);

// Writes the outcome's text to its stream, in colour when that stream is a terminal and the
// environment allows it, and ends the process with the outcome's exit status. Write failures are
// ignored: the status is what callers rely on.
[[noreturn]] void cli_exit_with_error(const CliOutcome& outcome);

// cli_try_parse, ending the process through cli_exit_with_error on any outcome.
CliMatches cli_parse(const CliCommand& command, std::span<const std::string> arguments);

// Moves the chosen subcommand (its name and matches) out of `matches`; nothing when none was given.
std::optional<CliSubcommand> cli_take_subcommand(CliMatches& matches);

// Moves the value of the option `id` out of `matches` as a native path, unchanged; nothing when the
// option was not given.
std::optional<std::filesystem::path> cli_take_path_value(CliMatches& matches, std::string_view id);

}  // namespace vantel::cli
