/*
 * Builds the parser's error texts as styled text. Small builders make the message lines and the
 * tips, wrapping the user's words in single quotes with a style. compose_error_text then lays out
 * a message, its tips, an optional usage line and the help hint in a fixed order.
 */
#include "cli/error_text.h"

namespace vantel::cli {
namespace {

// Only the text between the quotes takes the style; the quote marks stay plain.
StyledText quoted(std::string_view text, TextStyle style) {
  StyledText result("'");
  result.append(text, style).append("'");
  return result;
}

}  // namespace

StyledText compose_error_text(const CliErrorText& error) {
  StyledText text("error:", TextStyle::error);
  text.append(" ").append(error.message);
  // The extra line feed before the first tip leaves a blank line after the message, and each tip
  // then starts its own indented line.
  if (!error.tips.empty()) {
    text.append("\n");
    for (const StyledText& tip : error.tips) {
      text.append("\n  ").append("tip:", TextStyle::tip).append(" ").append(tip);
    }
  }
  // Each later block opens with two line feeds, so the blocks present are always separated by
  // exactly one blank line.
  if (error.usage) text.append("\n\n").append("Usage:", TextStyle::heading).append(" ").append(*error.usage);
  if (error.command_has_help_option) {
    text.append("\n\nFor more information, try ").append(quoted("--help", TextStyle::literal)).append(".");
  }
  text.append("\n");
  return text;
}

StyledText unexpected_argument_message(std::string_view argument) {
  return StyledText("unexpected argument ").append(quoted(argument, TextStyle::invalid)).append(" found");
}

StyledText unrecognized_subcommand_message(std::string_view word) {
  return StyledText("unrecognized subcommand ").append(quoted(word, TextStyle::invalid));
}

StyledText missing_required_message(std::span<const std::string> options) {
  StyledText text("the following required arguments were not provided:");
  // Each option goes on its own indented line; an empty span leaves only the heading sentence.
  for (const std::string& option : options) text.append("\n  ").append(option, TextStyle::valid);
  return text;
}

StyledText empty_value_message(std::string_view option) {
  return StyledText("a value is required for ").append(quoted(option, TextStyle::literal)).append(" but none was supplied");
}

StyledText multiple_use_message(std::string_view option) {
  return StyledText("the argument ").append(quoted(option, TextStyle::invalid)).append(" cannot be used multiple times");
}

StyledText unexpected_value_message(std::string_view value, std::string_view option) {
  return StyledText("unexpected value ")
      .append(quoted(value, TextStyle::invalid))
      .append(" for ")
      .append(quoted(option, TextStyle::literal))
      .append(" found; no more were expected");
}

StyledText missing_subcommand_message(std::string_view command, std::span<const std::string> subcommands) {
  StyledText text(quoted(command, TextStyle::invalid));
  text.append(" requires a subcommand but one was not provided\n  [subcommands: ");
  // Commas go only between names, e.g. {"help", "process"} gives help, process and then the
  // closing bracket.
  for (std::size_t i = 0; i < subcommands.size(); ++i) {
    if (i != 0) text.append(", ");
    text.append(subcommands[i], TextStyle::valid);
  }
  return text.append("]");
}

StyledText similar_name_tip(std::string_view kind, std::span<const std::string> names) {
  StyledText text;
  // The singular form is used only for exactly one name; zero names take the plural with an empty
  // list.
  if (names.size() == 1) {
    text.append("a similar ").append(kind).append(" exists: ");
  } else {
    text.append("some similar ").append(kind).append("s exist: ");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text.append(", ");
    text.append(quoted(names[i], TextStyle::valid));
  }
  return text;
}

StyledText option_of_subcommand_tip(std::string_view subcommand, std::string_view option) {
  // The subcommand and the option are joined by one space inside a single pair of quotes.
  return StyledText(quoted(std::string(subcommand) + " " + std::string(option), TextStyle::valid)).append(" exists");
}

StyledText remove_double_dash_tip(std::string_view subcommand) {
  return StyledText("subcommand ")
      .append(quoted(subcommand, TextStyle::valid))
      .append(" exists; to use it, remove the ")
      .append(quoted("--", TextStyle::valid))
      .append(" before it");
}

}  // namespace vantel::cli
