/*
 * Decides whether output gets colour from a terminal flag and an injectable environment lookup,
 * and supplies the process's own lookup and an isatty check to feed it.
 */
#include "cli/terminal_colour.h"

#include <unistd.h>

#include "system/environment.h"

namespace vantel::cli {

bool colour_enabled(bool is_terminal, const EnvironmentLookup& environment) {
  const auto no_color = environment("NO_COLOR");
  if (no_color && !no_color->empty()) return false;

  const auto force = environment("CLICOLOR_FORCE");
  if (force && !force->empty() && *force != "0") return true;

  const auto clicolor = environment("CLICOLOR");
  if (clicolor && *clicolor == "0") return false;
  // Reached only when CLICOLOR is unset or not "0", so any set value here, even an empty one, lets
  // a dumb terminal keep colour.
  const bool explicitly_allowed = clicolor.has_value();

  if (!is_terminal) return false;
  const auto term = environment("TERM");
  const bool dumb_terminal = term && *term == "dumb";
  return !dumb_terminal || explicitly_allowed || environment("CI").has_value();
}

EnvironmentLookup process_environment() { return system::environment_variable; }

bool is_terminal(int file_descriptor) { return ::isatty(file_descriptor) == 1; }

}  // namespace vantel::cli
