/*
 * Builders for a command definition. Each call stores one value or appends one item, so options
 * and subcommands keep the order they were added in, and that order is their help order.
 */
#include "cli/command.h"

#include <utility>

namespace vantel::cli {

CliCommand cli_new_command(std::string name) {
  CliCommand command;
  command.name = std::move(name);
  return command;
}

void cli_add_option(CliCommand& command, CliOption option) { command.options.push_back(std::move(option)); }

void cli_add_subcommand(CliCommand& parent, CliCommand subcommand) {
  parent.subcommands.push_back(std::move(subcommand));
}

void cli_set_about(CliCommand& command, std::string about) { command.about = std::move(about); }

void cli_set_subcommand_required(CliCommand& command, bool required) { command.subcommand_required = required; }

void cli_set_help_when_no_arguments(CliCommand& command, bool enabled) { command.help_when_no_arguments = enabled; }

}  // namespace vantel::cli
