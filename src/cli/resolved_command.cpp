/*
 * Turns a command definition into the resolved tree that the parser walks. Each level gets the
 * generated help option, and, when it has subcommands, the help subcommand. Display names are then
 * filled in from the top down, starting from the program name. The lookup methods scan linearly
 * and return the first match as a pointer into the tree.
 */
#include "cli/resolved_command.h"

#include "cli/option_usage.h"
#include "text/path_component.h"
#include "text/utf8.h"

namespace vantel::cli {
namespace {

// A flag: its empty value name means the parser reads no value for it.
CliOption help_option() {
  return CliOption{.id = std::string(CLI_HELP_OPTION_ID), .long_name = "help", .short_name = 'h',
                   .value_name = "", .required = false, .help = "Print help"};
}

ResolvedCommand help_subcommand() {
  ResolvedCommand help;
  help.name = std::string(CLI_HELP_SUBCOMMAND_NAME);
  help.about = "Print this message or the help of the given subcommand(s)";
  help.positional = CliPositional{.value_name = "COMMAND", .help = "Print help for the subcommand(s)"};
  // Built here rather than through resolve_definition, so it carries no options at all, not even
  // the help option.
  help.has_help_option = false;
  help.is_help_subcommand = true;
  return help;
}

// Fills in the names of `command`'s subcommands. `names_known` is false only below a root whose
// program name is unknown; such subcommands fall back to their bare names.
void name_subcommands(ResolvedCommand& command, bool names_known) {
  for (ResolvedCommand& subcommand : command.subcommands) {
    if (names_known) {
      // Required options of the parent stand between its name and the subcommand's.
      std::string middle = " ";
      for (const CliOption& option : command.options) {
        if (option.required) middle += option_usage_text(option) + " ";
      }
      // With bin_name "prog", a required option shown as "--config <CONFIG>" and a subcommand
      // "run", usage_name becomes "prog --config <CONFIG> run" and bin_name becomes "prog run".
      subcommand.usage_name = command.bin_name + middle + subcommand.name;
      subcommand.bin_name = command.bin_name + " " + subcommand.name;
    } else {
      subcommand.usage_name = subcommand.name;
      subcommand.bin_name = subcommand.name;
    }
    // Deeper levels always count as known, since the parent now has a name, even if it is a bare
    // fallback.
    name_subcommands(subcommand, true);
  }
}

ResolvedCommand resolve_definition(const CliCommand& definition) {
  ResolvedCommand command;
  command.name = definition.name;
  command.about = definition.about;
  command.options = definition.options;
  // Appended after the definition's options, so help is listed last.
  command.options.push_back(help_option());
  command.subcommand_required = definition.subcommand_required;
  command.help_when_no_arguments = definition.help_when_no_arguments;
  for (const CliCommand& subcommand : definition.subcommands) {
    command.subcommands.push_back(resolve_definition(subcommand));
  }
  // Only levels with subcommands get the help subcommand, and it is placed after the defined ones.
  if (!command.subcommands.empty()) command.subcommands.push_back(help_subcommand());
  return command;
}

}  // namespace

const CliOption* ResolvedCommand::find_long(std::string_view long_name) const {
  for (const CliOption& option : options) {
    if (!option.long_name.empty() && option.long_name == long_name) return &option;
  }
  return nullptr;
}

const CliOption* ResolvedCommand::find_short(char32_t short_name) const {
  for (const CliOption& option : options) {
    // The stored char is widened through unsigned char, so its byte value is what is compared
    // against the code point.
    if (option.short_name && static_cast<unsigned char>(*option.short_name) == short_name) return &option;
  }
  return nullptr;
}

const ResolvedCommand* ResolvedCommand::find_subcommand(std::string_view subcommand_name) const {
  for (const ResolvedCommand& subcommand : subcommands) {
    if (subcommand.name == subcommand_name) return &subcommand;
  }
  return nullptr;
}

std::vector<std::string> ResolvedCommand::long_names() const {
  std::vector<std::string> names;
  for (const CliOption& option : options) {
    if (!option.long_name.empty()) names.push_back(option.long_name);
  }
  return names;
}

std::vector<std::string> ResolvedCommand::subcommand_names() const {
  std::vector<std::string> names;
  for (const ResolvedCommand& subcommand : subcommands) names.push_back(subcommand.name);
  return names;
}

std::optional<std::string> program_name_from(std::string_view first_argument) {
  const std::optional<std::string_view> last = text::last_path_component(first_argument);
  if (!last || !text::is_valid_utf8(*last)) return std::nullopt;
  return std::string(*last);
}

ResolvedCommand resolve_command(const CliCommand& definition, const std::optional<std::string>& program_name) {
  ResolvedCommand root = resolve_definition(definition);
  root.usage_name = program_name.value_or(root.name);
  root.bin_name = root.usage_name;
  // False only when the program name is unknown, which makes the direct subcommands show their
  // bare names.
  name_subcommands(root, program_name.has_value());
  return root;
}

}  // namespace vantel::cli
