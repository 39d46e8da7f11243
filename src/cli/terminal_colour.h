// Whether text written to a stream gets colour, by the common environment conventions
// (NO_COLOR, CLICOLOR_FORCE, CLICOLOR, TERM, CI).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::cli {

// Looks up an environment variable: its value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The decision, in this order: a non-empty NO_COLOR disables colour; a non-empty CLICOLOR_FORCE
// other than "0" forces it, even off a terminal; CLICOLOR=0 forbids it; otherwise a terminal gets
// colour unless TERM is "dumb", which still gets colour when CLICOLOR is set to anything but "0"
// or CI is set. Output that is not a terminal is plain unless forced.
bool colour_enabled(bool is_terminal, const EnvironmentLookup& environment);

// The lookup of this process's own environment.
EnvironmentLookup process_environment();

// True when the file descriptor refers to a terminal.
bool is_terminal(int file_descriptor);

}  // namespace vantel::cli
