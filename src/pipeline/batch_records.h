// The records that pass between the batch driver and the per-file worker.
//
// One BatchContext exists per batch, owned (with everything it refers to) by the driver and shared
// read-only by every worker thread; only done_counter changes, by atomic increments, the watermark
// cache fills itself under its own lock, and the event sink is written only through print_line_to,
// which serialises its lines. Each FileOutcome is made
// on the thread that ran its file and moved to the driver afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

#include "pipeline/engine_error.h"
#include "pipeline/watermark_cache.h"
#include "request/request.h"
#include "system/console.h"

namespace vantel::pipeline {

struct BatchContext {
  // What every file is converted with: format, quality and the optional steps.
  const request::Options& options;
  const std::filesystem::path& output_dir;
  // The fitted forms of the options' watermark file, made for this batch and shared by its workers.
  WatermarkCache& watermark_cache;
  // Files written so far, which numbers the progress lines, out of `total`.
  std::atomic<std::uint64_t>& done_counter;
  std::uint64_t total = 0;
  // Where the progress lines go: standard output in the program, a sink of its own in a test.
  system::OutputSink& event_sink;
};

struct FileWritten {
  std::uint64_t input_bytes = 0;
  std::uint64_t output_bytes = 0;
};

// Written with its sizes, or failed with one EngineError ("image.unreadable" or
// "output.unwritable", no cause).
using FileOutcome = std::variant<FileWritten, EngineError>;

}  // namespace vantel::pipeline
