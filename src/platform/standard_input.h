// Reading the request from standard input.
#pragma once

#include <expected>
#include <string>

namespace vantel::platform {

// Reads standard input to its end. Fails with the system's message ("... (os error N)") when a
// read fails, or with "stream did not contain valid UTF-8" when any byte sequence of the whole
// input is not valid UTF-8. A process without a usable standard-input handle reads as empty.
std::expected<std::string, std::string> read_all_stdin();

}  // namespace vantel::platform
