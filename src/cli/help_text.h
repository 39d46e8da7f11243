// The help texts and usage lines that the command-line parser prints.
#pragma once

#include <span>
#include <string>

#include "cli/command.h"
#include "cli/styled_text.h"

namespace vantel::cli {

struct ResolvedCommand;

// The usage line of the command, without the "Usage: " heading. With no `used_ids` it is the
// command's general form: its name, "[OPTIONS]" when it has optional options other than help, its
// required options, its positional argument, then "<COMMAND>" when a subcommand is required or
// "[COMMAND]" when one may follow. With `used_ids` (ids of options the user gave or was pointed to)
// it names the required options followed by the used ones, then "<COMMAND>" when required.
StyledText usage_line(const ResolvedCommand& command, std::span<const std::string> used_ids = {});

// The command's help: its about text and a blank line when it has one, "Usage: " and the usage
// line, then the lists "Commands:", "Arguments:" and "Options:" that apply, each after a blank line,
// their descriptions aligned in one column; ends with a line feed and has no trailing white space.
StyledText help_text(const ResolvedCommand& command);

}  // namespace vantel::cli
