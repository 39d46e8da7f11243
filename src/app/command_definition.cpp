/*
 * Builds the vantel-core command line: it creates the root and the `process` command, attaches the
 * required --output option to `process`, nests `process` under the root, then sets the root's
 * flags and about text.
 */
#include "app/command_definition.h"

namespace vantel::app {

cli::CliCommand build_command() {
  cli::CliCommand root = cli::cli_new_command("vantel-core");
  cli::CliCommand process = cli::cli_new_command(std::string(PROCESS_SUBCOMMAND));
  cli::cli_add_option(process, cli::CliOption{.id = std::string(OUTPUT_OPTION_ID),
                                                        .long_name = "output",
                                                        .short_name = std::nullopt,
                                                        .value_name = "OUTPUT",
                                                        .required = true,
                                                        .help = ""});
  // `process` is moved in once its option is set, because options added to it afterwards would not
  // reach the root's copy.
  cli::cli_add_subcommand(root, std::move(process));
  cli::cli_set_subcommand_required(root, true);
  cli::cli_set_help_when_no_arguments(root, true);
  cli::cli_set_about(root, "Vantel Studio offline image engine");
  return root;
}

}  // namespace vantel::app
