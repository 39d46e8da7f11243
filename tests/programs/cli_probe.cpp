// Runs the real command-line parse of vantel-core on its own arguments, so tests can observe the
// streams, colours and exit statuses of a real process. On success it prints "output=" followed by
// the --output value's bytes and exits 0.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_definition.h"
#include "cli/parser.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  vantel::cli::CliMatches matches = vantel::cli::cli_parse(vantel::app::build_command(), arguments);
  auto subcommand = vantel::cli::cli_take_subcommand(matches);
  if (!subcommand) return 70;
  auto output = vantel::cli::cli_take_path_value(subcommand->matches, vantel::app::OUTPUT_OPTION_ID);
  if (!output) return 71;
  const std::string bytes = "output=" + output->native();
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return 0;
}
