// Reading the request from standard input.
#pragma once

#include <expected>
#include <string>

#include "system/os_error.h"

namespace vantel::system {

// Reads standard input to its end, as bytes. Fails with the error of a failed read. A process
// without a usable standard-input handle reads as empty.
std::expected<std::string, OsError> read_all_stdin();

}  // namespace vantel::system
