// How an option is named in usage lines and messages.
#pragma once

#include <string>

#include "cli/command.h"
#include "cli/styled_text.h"

namespace vantel::cli {

// An option as usage lines and messages show it: "--output <OUTPUT>", "--help", or "-x" for an
// option with only a short name.
std::string option_usage_text(const CliOption& option);
StyledText option_usage(const CliOption& option);

}  // namespace vantel::cli
