#include "app/program_entry.h"

#include <csignal>
#include <expected>
#include <string>
#include <vector>

#include "app/batch_driver.h"
#include "app/command_definition.h"
#include "pipeline/engine_error.h"
#include "cli/parser.h"
#include "system/console.h"
#include "system/fatal_error.h"
#include "system/standard_error.h"

namespace vantel::app {

namespace {

// Parses the command line and hands the output directory to the batch driver.
std::expected<void, pipeline::EngineError> run_command_line(int argc, char** argv) {
  const cli::CliCommand command = build_command();
  const std::vector<std::string> arguments(argv, argv + argc);
  cli::CliMatches matches = cli::cli_parse(command, arguments);
  // A successful parse always holds `process` with its one non-empty --output value.
  std::optional<cli::CliSubcommand> subcommand = cli::cli_take_subcommand(matches);
  std::optional<std::filesystem::path> output_dir =
      cli::cli_take_path_value(subcommand->matches, OUTPUT_OPTION_ID);
  return run_process(*output_dir);
}

}  // namespace

int run_main(int argc, char** argv) {
  system::prepare_standard_streams();
  // An output over the file-size limit must fail its own write (EFBIG), not end the batch.
  ::signal(SIGXFSZ, SIG_IGN);
  return system::run_reporting_fatal_errors([&] {
    const auto result = run_command_line(argc, argv);
    if (result) return EXIT_SUCCESS_STATUS;
    system::write_standard_error("Error: " + result.error().long_form() + "\n");
    return EXIT_ENGINE_ERROR_STATUS;
  });
}

}  // namespace vantel::app
