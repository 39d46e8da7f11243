#include "app/command_definition.h"

namespace vantel::app {

platform::CliCommand build_command() {
  platform::CliCommand root = platform::cli_new_command("vantel-core");
  platform::CliCommand process = platform::cli_new_command(std::string(PROCESS_SUBCOMMAND));
  platform::cli_add_option(process, platform::CliOption{.id = std::string(OUTPUT_OPTION_ID),
                                                        .long_name = "output",
                                                        .short_name = std::nullopt,
                                                        .value_name = "OUTPUT",
                                                        .required = true,
                                                        .help = ""});
  platform::cli_add_subcommand(root, std::move(process));
  platform::cli_set_subcommand_required(root, true);
  platform::cli_set_help_when_no_arguments(root, true);
  platform::cli_set_about(root, "Vantel Studio offline image engine");
  return root;
}

}  // namespace vantel::app
