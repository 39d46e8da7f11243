// The command line of vantel-core: the root command and its one subcommand, `process`.
#pragma once

#include <string_view>

#include "cli/command.h"

namespace vantel::app {

inline constexpr std::string_view PROCESS_SUBCOMMAND = "process";
inline constexpr std::string_view OUTPUT_OPTION_ID = "output";

// A fresh definition: `vantel-core` with the about text "Vantel Studio offline image engine", no
// version, a required subcommand, its help shown as an error when started without arguments, and
// the subcommand `process` with the required option --output <OUTPUT> (long form only, one
// non-empty value, given once), which names the output directory.
cli::CliCommand build_command();

}  // namespace vantel::app
