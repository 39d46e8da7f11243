// Reading this process's environment variables.
//
// The engine reads no configuration file; its few settings (the pool size, stack traces, colour)
// come from the environment, and every read goes through here. Safe to call from any thread as
// long as nothing changes the environment at the same time, which this program never does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantel::system {

// The value of the variable `name`: std::nullopt when it is not set, an empty string when it is
// set to nothing (a difference that some settings rely on). The value is copied, so it stays
// valid whatever happens to the environment afterwards.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace vantel::system
