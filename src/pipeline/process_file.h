// The per-file worker: converts one input image into one output file and reports it.
//
// process_file runs on the work pool's threads, many calls at once. Each call owns its picture,
// buffers and output file; it shares the batch context (read only), done_counter and the event
// sink. Calls whose output paths coincide write that file one after another, never at once.
#pragma once

#include <cstdint>
#include <filesystem>

#include "pipeline/batch_records.h"

namespace vantel::pipeline {

// Measures, decodes, resizes, watermarks, names, encodes and writes the input at `file_index`,
// then counts it in done_counter and prints its "progress" line to context.event_sink. Returns the
// written sizes, or a failed outcome holding "image.unreadable" (the input cannot be opened or
// decoded) or "output.unwritable" (the output cannot be created, encoded or written); a failed
// call prints nothing and leaves done_counter unchanged. While another call writes the same output
// path, this one waits for it to finish before creating the file. A failed write of the progress
// line throws FatalError.
FileOutcome process_file(const BatchContext& context, std::uint64_t file_index,
                         const std::filesystem::path& input);

}  // namespace vantel::pipeline
