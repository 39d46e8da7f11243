// The help texts and usage lines that the command-line parser prints.
#pragma once

#include <string>

#include "cli/command.h"
#include "cli/styled_text.h"

namespace vantel::cli {

struct ResolvedCommand;

// The usage line of the command, without the "Usage: " heading: its name, "[OPTIONS]" when it has
// optional options other than help, its required options, its positional argument, then
// "<COMMAND>" when a subcommand is required or "[COMMAND]" when one may follow. The command's help
// and every error that occurs in the command show this one line, whatever was typed or suggested.
StyledText usage_line(const ResolvedCommand& command);

// The command's help: its about text and a blank line when it has one, "Usage: " and the usage
// line, then the lists "Commands:", "Arguments:" and "Options:" that apply, each after a blank line,
// their descriptions aligned in one column; ends with a line feed and has no trailing white space.
StyledText help_text(const ResolvedCommand& command);

}  // namespace vantel::cli
