#include "app/batch_driver.h"

#include <atomic>
#include <system_error>
#include <variant>
#include <vector>

#include "pipeline/batch_records.h"
#include "pipeline/process_file.h"
#include "pipeline/watermark_cache.h"
#include "system/console.h"
#include "system/fatal_error.h"
#include "system/standard_input.h"
#include "text/utf8.h"
#include "system/work_pool.h"
#include "request/event.h"
#include "request/request_reader.h"

namespace vantel::app {

namespace {

std::expected<void, pipeline::EngineError> check_request_bounds(const request::Request& request) {
  // The file count is tested first: a request wrong in both ways gets one report.
  if (request.files.empty() || request.files.size() > MAX_REQUEST_FILES) {
    return std::unexpected(pipeline::EngineError::invalid_request());
  }
  const std::uint8_t quality = request.options.quality;
  if (quality < MIN_QUALITY || quality > MAX_QUALITY) {
    return std::unexpected(pipeline::EngineError::invalid_request());
  }
  return {};
}

// Creates the directory and every missing parent; an existing directory is fine. The system's
// reason is not reported: the caller only learns that the output cannot be written.
std::expected<void, pipeline::EngineError> create_output_dir(const std::filesystem::path& output_dir) {
  std::error_code error;
  std::filesystem::create_directories(output_dir, error);
  if (error || !std::filesystem::is_directory(output_dir, error)) {
    return std::unexpected(pipeline::EngineError::unwritable_output());
  }
  return {};
}

std::vector<pipeline::FileOutcome> run_batch(const request::Request& request, const std::filesystem::path& output_dir,
                                             system::OutputSink& events) {
  const request::Options& options = request.options;
  std::atomic<std::uint64_t> done_counter{0};
  const std::uint64_t total = request.files.size();
  // Read when the first decoded picture needs it, and kept for the batch.
  pipeline::WatermarkCache watermark_cache(options.watermark ? options.watermark->value : std::string());
  const pipeline::BatchContext context{.options = options,
                                       .output_dir = output_dir,
                                       .watermark_cache = watermark_cache,
                                       .done_counter = done_counter,
                                       .total = total,
                                       .event_sink = events};
  // Each worker thread gives back its spare pixel memory as it ends, and this thread (which
  // converts the files when no worker could start) when the program exits.
  return system::parallel_map<pipeline::FileOutcome>(
      request.files.size(), system::default_pool_thread_count(),
      [&](std::size_t i) { return pipeline::process_file(context, i, request.files[i]); },
      // A second worker failing fatally while the first one's error travels is reported at once.
      system::report_fatal_exception);
}

}  // namespace

std::expected<void, pipeline::EngineError> run_process(const std::filesystem::path& output_dir) {
  auto text = system::read_all_stdin();
  if (!text) return std::unexpected(pipeline::error_from_message(text.error().text()));
  if (!text::is_valid_utf8(*text)) return std::unexpected(pipeline::error_from_message("stream did not contain valid UTF-8"));

  auto request = request::read_request(*text);
  if (!request) return std::unexpected(pipeline::EngineError::failed(request.error().to_text()));

  if (auto checked = check_request_bounds(*request); !checked) return checked;
  if (auto created = create_output_dir(output_dir); !created) return created;

  system::OutputSink& events = system::standard_output_sink();
  const std::vector<pipeline::FileOutcome> outcomes = run_batch(*request, output_dir, events);

  std::uint64_t failures = 0;
  for (const pipeline::FileOutcome& outcome : outcomes) {
    const auto* error = std::get_if<pipeline::EngineError>(&outcome);
    if (error == nullptr) continue;
    ++failures;
    const std::string code = error->short_form();
    request::emit_event_to(events, {.type = request::EVENT_ERROR, .code = code});
  }
  const std::uint64_t total = outcomes.size();
  request::emit_event_to(events, {.type = request::EVENT_COMPLETE, .current = total - failures, .total = total});

  if (failures > 0) return std::unexpected(pipeline::EngineError::failed());
  return {};
}

}  // namespace vantel::app
