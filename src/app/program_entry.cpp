#include "app/program_entry.h"

#include <expected>
#include <string>
#include <vector>

#include "app/batch_driver.h"
#include "app/command_definition.h"
#include "app/engine_error.h"
#include "platform/cli_parser.h"
#include "platform/console.h"
#include "platform/fatal_error.h"

namespace vantel::app {

namespace {

// Parses the command line and hands the output directory to the batch driver.
std::expected<void, EngineError> run_command_line(int argc, char** argv) {
  const platform::CliCommand command = build_command();
  const std::vector<std::string> arguments(argv, argv + argc);
  platform::CliMatches matches = platform::cli_parse(command, arguments);
  // A successful parse always holds `process` with its one non-empty --output value.
  std::optional<platform::CliSubcommand> subcommand = platform::cli_take_subcommand(matches);
  std::optional<std::filesystem::path> output_dir =
      platform::cli_take_path_value(subcommand->matches, OUTPUT_OPTION_ID);
  return run_process(*output_dir);
}

}  // namespace

int run_main(int argc, char** argv) {
  platform::prepare_standard_streams();
  return platform::run_reporting_fatal_errors([&] {
    const auto result = run_command_line(argc, argv);
    if (result) return EXIT_SUCCESS_STATUS;
    platform::write_standard_error("Error: " + result.error().long_form() + "\n");
    return EXIT_ENGINE_ERROR_STATUS;
  });
}

}  // namespace vantel::app
