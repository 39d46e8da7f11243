// The help and usage texts that the command line prints, as the tests expect them byte for byte,
// for a given program name (argv[0] as the program was started).
#pragma once

#include <string>

namespace vantel::testing {

inline std::string root_help(const std::string& name = "vantel-core") {
  return "Vantel Studio offline image engine\n"
         "\n"
         "Usage: " + name + " <COMMAND>\n"
         "\n"
         "Commands:\n"
         "  process\n"
         "  help     Print this message or the help of the given subcommand(s)\n"
         "\n"
         "Options:\n"
         "  -h, --help  Print help\n";
}

inline std::string process_help(const std::string& name = "vantel-core") {
  return "Usage: " + name + " process --output <OUTPUT>\n"
         "\n"
         "Options:\n"
         "      --output <OUTPUT>\n"
         "  -h, --help             Print help\n";
}

inline const std::string TRY_HELP = "\nFor more information, try '--help'.\n";
inline const std::string ROOT_USAGE = "\nUsage: vantel-core <COMMAND>\n";
inline const std::string PROCESS_USAGE = "\nUsage: vantel-core process --output <OUTPUT>\n";

}  // namespace vantel::testing
