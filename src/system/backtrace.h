// Stack traces for error values, captured only when the environment asks for them.
//
// Two settings decide: ERROR_BACKTRACE_SETTING, meant for error values, is consulted first; the
// general BACKTRACE_SETTING only when the first is absent. "0" disables traces, any other value
// enables them, and with both absent traces are off. The decision is taken at the first capture
// and kept for the rest of the run, so changing the environment later has no effect.
// Every function here may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantel::system {

inline constexpr std::string_view ERROR_BACKTRACE_SETTING = "VANTEL_LIB_BACKTRACE";
inline constexpr std::string_view BACKTRACE_SETTING = "VANTEL_BACKTRACE";

// Whether traces are on for these values of the two settings (nullopt: the setting is absent).
bool backtraces_enabled(std::optional<std::string_view> error_setting,
                        std::optional<std::string_view> general_setting);

// The calling thread's stack, innermost frame first, one numbered line per frame; the frames of
// this function and the `skip_frames` innermost frames of its callers are left out. Empty when
// the stack cannot be read.
std::string stack_trace_text(int skip_frames = 0);

// When the settings enable traces, the stack of the calling thread as stack_trace_text gives it,
// starting at the caller of this function; nullopt otherwise.
std::optional<std::string> capture_backtrace();

}  // namespace vantel::system
