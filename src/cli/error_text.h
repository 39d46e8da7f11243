// The error texts of the command-line parser: the message lines, the tips, and the layout that
// puts them together with the usage block and the closing hint.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/styled_text.h"

namespace vantel::cli {

struct CliErrorText {
  StyledText message;                   // follows "error: "
  std::vector<StyledText> tips;         // each shown as "  tip: " + tip
  std::optional<StyledText> usage;      // the usage line, without "Usage: "; none to leave the block out
  bool command_has_help_option = true;  // whether to close with "For more information, try '--help'."
};

// "error: " and the message; a blank line and the tip lines when there are tips; a blank line and
// "Usage: " with the usage line when there is one; then a blank line and
// "For more information, try '--help'." when the command has a help option; a final line feed.
StyledText compose_error_text(const CliErrorText& error);

StyledText unexpected_argument_message(std::string_view argument);
StyledText unrecognized_subcommand_message(std::string_view word);
StyledText missing_required_message(std::span<const std::string> options);
StyledText empty_value_message(std::string_view option);
StyledText multiple_use_message(std::string_view option);
StyledText unexpected_value_message(std::string_view value, std::string_view option);
StyledText missing_subcommand_message(std::string_view command, std::span<const std::string> subcommands);

// "a similar KIND exists: 'name'", or for several names "some similar KINDs exist: 'a', 'b'".
StyledText similar_name_tip(std::string_view kind, std::span<const std::string> names);
// "'SUBCOMMAND OPTION' exists": the option belongs to a subcommand given later.
StyledText option_of_subcommand_tip(std::string_view subcommand, std::string_view option);
// "subcommand 'NAME' exists; to use it, remove the '--' before it".
StyledText remove_double_dash_tip(std::string_view subcommand);

}  // namespace vantel::cli
