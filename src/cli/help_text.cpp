/*
 * Renders a resolved command as a usage line and a help page. usage_line builds the one-line
 * synopsis from the command's options, positional argument and subcommands. help_text writes the
 * about text and that line, then the Commands, Arguments and Options lists, each built as
 * ListEntry rows that append_list pads into one description column. Widths come from
 * text::utf8_length on the plain text, so styles do not shift the columns.
 */
#include "cli/help_text.h"

#include <algorithm>
#include <optional>

#include "cli/option_usage.h"
#include "cli/resolved_command.h"
#include "text/utf8.h"

namespace vantel::cli {
namespace {

constexpr std::string_view LIST_INDENT = "  ";
// Descriptions start this far after the longest entry of their list.
constexpr std::size_t DESCRIPTION_GAP = 2;

// One line of a help list: what the user types on the left, the description on the right.
struct ListEntry {
  StyledText name;
  // The plain-text width of the name, which append_list uses for padding.
  std::size_t name_width;
  std::string description;
};

std::string positional_usage_text(const CliPositional& positional) { return "[" + positional.value_name + "]..."; }

bool is_help_option(const CliOption& option) { return option.id == CLI_HELP_OPTION_ID; }

void append_list(StyledText& text, std::string_view heading, const std::vector<ListEntry>& entries) {
  text.append(std::string(heading) + ":", TextStyle::heading).append("\n");
  // E.g. names 4 and 7 wide get 5 and 2 spaces, so both descriptions start 9 columns after the
  // indent; the floor of 2 keeps that distance at least 4 for shorter names.
  std::size_t longest = 2;
  for (const ListEntry& entry : entries) longest = std::max(longest, entry.name_width);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ListEntry& entry = entries[i];
    // Line feeds go only between entries; the caller adds what follows the last one.
    if (i != 0) text.append("\n");
    text.append(LIST_INDENT).append(entry.name);
    // An entry without a description gets no trailing spaces.
    if (!entry.description.empty()) {
      text.append(std::string(longest + DESCRIPTION_GAP - entry.name_width, ' ')).append(entry.description);
    }
  }
}

ListEntry option_entry(const CliOption& option) {
  StyledText name;
  if (option.short_name) {
    name.append(std::string("-") + *option.short_name, TextStyle::literal);
    if (!option.long_name.empty()) name.append(", ");
  } else {
    name.append("    ");  // keeps long names in line with those that follow a short form
  }
  if (!option.long_name.empty()) name.append("--" + option.long_name, TextStyle::literal);
  if (!option.value_name.empty()) name.append(" <" + option.value_name + ">");
  // E.g. "-o, --output <DIR>" gives a width of 18.
  return {name, text::utf8_length(name.plain()), option.help};
}

}  // namespace

StyledText usage_line(const ResolvedCommand& command) {
  StyledText line(command.usage_name, TextStyle::literal);
  // The help option does not count as optional, so a command whose only optional option is help
  // gets no [OPTIONS]; required options are written out one by one below.
  const bool has_optional_options = std::any_of(command.options.begin(), command.options.end(),
      [](const CliOption& option) { return !option.required && !is_help_option(option); });
  if (has_optional_options) line.append(" [OPTIONS]");
  for (const CliOption& option : command.options) {
    if (option.required) line.append(" ").append(option_usage(option));
  }
  if (command.positional) line.append(" ").append(positional_usage_text(*command.positional));
  // A required subcommand shows <COMMAND> even with an empty subcommand list; [COMMAND] appears
  // only when subcommands exist but are optional.
  if (command.subcommand_required) {
    line.append(" <COMMAND>");
  } else if (!command.subcommands.empty()) {
    line.append(" [COMMAND]");
  }
  return line;
}

StyledText help_text(const ResolvedCommand& command) {
  StyledText text;
  // The about text, when set, is followed by one blank line before the usage line.
  if (!command.about.empty()) text.append(command.about).append("\n\n");
  text.append("Usage:", TextStyle::heading).append(" ").append(usage_line(command));

  if (!command.subcommands.empty()) {
    std::vector<ListEntry> entries;
    for (const ResolvedCommand& subcommand : command.subcommands) {
      entries.push_back({StyledText(subcommand.name, TextStyle::literal), text::utf8_length(subcommand.name), subcommand.about});
    }
    text.append("\n\n");
    append_list(text, "Commands", entries);
  }
  if (command.positional) {
    const std::string name = positional_usage_text(*command.positional);
    text.append("\n\n");
    append_list(text, "Arguments", {{StyledText(name, TextStyle::literal), text::utf8_length(name), command.positional->help}});
  }
  if (!command.options.empty()) {
    std::vector<ListEntry> entries;
    for (const CliOption& option : command.options) entries.push_back(option_entry(option));
    text.append("\n\n");
    append_list(text, "Options", entries);
  }
  text.append("\n");
  return text;
}

}  // namespace vantel::cli
