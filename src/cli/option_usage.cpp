/*
 * Builds the displayed form of an option, preferring the long name over the short one; only the
 * name is styled as literal, and the value name is appended plainly.
 */
#include "cli/option_usage.h"

namespace vantel::cli {

std::string option_usage_text(const CliOption& option) { return option_usage(option).plain(); }

StyledText option_usage(const CliOption& option) {
  StyledText text;
  if (!option.long_name.empty()) {
    text.append("--" + option.long_name, TextStyle::literal);
  } else if (option.short_name) {
    text.append(std::string("-") + *option.short_name, TextStyle::literal);
  }
  if (!option.value_name.empty()) text.append(" <" + option.value_name + ">");
  return text;
}

}  // namespace vantel::cli
