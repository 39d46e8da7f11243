// Where the converted picture of one input file is written: a base name, ".", the output
// format's extension, directly inside the output directory.
//
// Pure functions: they read nothing from the file system, keep no state and never fail, so the
// work pool's threads call them concurrently, once per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "request/request.h"

namespace vantel::pipeline {

// Rename numbers are zero-padded to at least this many digits and never cut.
inline constexpr std::size_t RENAME_NUMBER_WIDTH = 3;

// Returns the output file's extension without a dot: "jpg", "png" or "webp".
std::string_view output_extension(request::OutputFormat format) noexcept;

// Returns the characters of the UTF-8 prefix that may appear in a rename prefix, in their order
// and unchanged: ASCII letters and digits, "-", "_", and beyond ASCII every character with the
// Unicode property Alphabetic or of general category Nd, Nl or No. Everything else is dropped,
// so the result may be empty. Bytes that are not valid UTF-8 are dropped too.
std::string sanitize_prefix(std::string_view prefix);

// Returns output_dir joined with "<base>.<extension>" as its last component. The base is, with a
// rename rule, sanitize_prefix(prefix) + "_" + (start + file_index) mod 2^64 in decimal padded
// to RENAME_NUMBER_WIDTH digits; without one, the input path's stem as UTF-8 text (invalid bytes
// become U+FFFD), or empty when the input has no file name. A "/" is put between unless
// output_dir is empty or already ends in "/". The file name holds no "/" and always ends in
// ".<extension>", so the result lies directly inside output_dir. Never fails.
std::filesystem::path build_output_path(const std::filesystem::path& output_dir,
                                        const std::filesystem::path& input, std::uint64_t file_index,
                                        request::OutputFormat format,
                                        const std::optional<request::Rename>& rename);

}  // namespace vantel::pipeline
