// The text the engine shows for a failed system call, in one shape wherever it appears (a fatal
// write error, an I/O error turned into an EngineError).
#pragma once

#include <string>

namespace vantel::platform {

// The system's message for errno value `code`, a blank and "(os error N)", for example
// "Broken pipe (os error 32)". Never fails: an unknown code gets the system's "Unknown error" text.
std::string os_error_text(int code);

}  // namespace vantel::platform
