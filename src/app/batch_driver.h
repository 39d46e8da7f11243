// The batch driver: the body of the `process` subcommand.
//
// run_process reads and checks the request from standard input, creates the output directory,
// converts every file on the work pool, writes the error and complete events, and returns what the
// exit status depends on. It runs on the main thread; a FatalError raised by a worker or by its own
// event lines passes through it to the program entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>

#include "pipeline/engine_error.h"

namespace vantel::app {

inline constexpr std::size_t MAX_REQUEST_FILES = 5000;
inline constexpr std::uint8_t MIN_QUALITY = 1;
inline constexpr std::uint8_t MAX_QUALITY = 100;

// Success when every file was written. Otherwise the EngineError to report: the input error's own
// text, "engine.failed" (an unreadable request, with the reader's error as its cause, or failed
// files), "engine.invalid_request" or "output.unwritable". Request-level failures write no event
// and create nothing.
std::expected<void, pipeline::EngineError> run_process(const std::filesystem::path& output_dir);

}  // namespace vantel::app
