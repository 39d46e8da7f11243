#include "pipeline/output_naming.h"

#include <array>
#include <charconv>

#include "request/output_formats.h"
#include "text/path_stem.h"
#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace vantel::pipeline {
namespace {

bool is_kept_ascii(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
         c == U'-' || c == U'_';
}

bool is_kept(char32_t c) {
  if (c < 0x80) return is_kept_ascii(c);
  return text::has_alphabetic_property(c) || text::has_numeric_property(c);
}

// The rename number in decimal, padded with "0" on the left to RENAME_NUMBER_WIDTH digits.
std::string rename_number(std::uint64_t number) {
  std::array<char, 20> digits{};  // 2^64 - 1 has 20 digits
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  const auto length = static_cast<std::size_t>(end - digits.data());
  std::string text(length < RENAME_NUMBER_WIDTH ? RENAME_NUMBER_WIDTH - length : 0, '0');
  text.append(digits.data(), length);
  return text;
}

std::string base_name(const std::filesystem::path& input, std::uint64_t file_index,
                      const std::optional<request::Rename>& rename) {
  if (rename) {
    // Unsigned addition wraps modulo 2^64, which is exactly the numbering rule.
    return sanitize_prefix(rename->prefix) + "_" + rename_number(rename->start + file_index);
  }
  const std::optional<std::string_view> stem = text::path_stem(input.native());
  return stem ? text::utf8_lossy(*stem) : std::string();
}

}  // namespace

std::string_view output_extension(request::OutputFormat format) noexcept { return request::traits_of(format).name; }

std::string sanitize_prefix(std::string_view prefix) {
  std::string kept;
  kept.reserve(prefix.size());
  std::size_t offset = 0;
  while (offset < prefix.size()) {
    const text::Utf8Step step = text::decode_utf8_step(prefix, offset);
    if (step.valid && is_kept(step.scalar)) kept.append(prefix.substr(offset, step.length));
    offset += step.length;
  }
  return kept;
}

std::filesystem::path build_output_path(const std::filesystem::path& output_dir,
                                        const std::filesystem::path& input, std::uint64_t file_index,
                                        request::OutputFormat format,
                                        const std::optional<request::Rename>& rename) {
  // The stem comes from a single component and the name always ends in ".<extension>", so the
  // name can be neither empty, "." nor "..", and never holds a "/": it cannot leave output_dir.
  std::string name = base_name(input, file_index, rename);
  name += '.';
  name += output_extension(format);

  std::string joined = output_dir.native();
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return std::filesystem::path(std::move(joined));
}

}  // namespace vantel::pipeline
