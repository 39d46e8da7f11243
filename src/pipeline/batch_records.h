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
  const std::uint8_t& quality;
  const request::OutputFormat& format;
  const std::optional<request::Resize>& resize;
  const std::optional<request::Watermark>& watermark;
  // The fitted forms of `watermark`'s file, made for this batch and shared by its workers.
  WatermarkCache& watermark_cache;
  const std::optional<request::Rename>& rename;
  const std::filesystem::path& output_dir;
  std::atomic<std::uint64_t>& done_counter;
  const std::uint64_t& total;
  // Where the progress lines go: standard output in the program, a sink of its own in a test.
  system::OutputSink& event_sink = system::standard_output_sink();
};

struct FileWritten {
  std::uint64_t input_bytes = 0;
  std::uint64_t output_bytes = 0;
};

// Written with its sizes, or failed with one EngineError ("image.unreadable" or
// "output.unwritable", no cause).
using FileOutcome = std::variant<FileWritten, EngineError>;

}  // namespace vantel::pipeline
