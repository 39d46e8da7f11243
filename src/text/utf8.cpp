/*
 * Decodes and encodes UTF-8 one character at a time, and builds the validity checks and lossy
 * conversions on that single step. classify_lead fixes a lead byte's length and the allowed bounds
 * of its second byte. decode_utf8_step applies those bounds and reports how many bytes an
 * ill-formed sequence spans. valid_utf8_prefix_length, utf8_lossy and decode_utf8_lossy walk the
 * input with those steps.
 */
#include "text/utf8.h"

namespace vantel::text {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The lead byte of a well-formed sequence: its length, its payload bits, and the bounds of the
// second byte, which alone carry the rules against overlong forms, surrogates and values past
// U+10FFFF (every later byte is a plain continuation, 0x80 to 0xBF).
struct LeadByte {
  std::size_t length;
  char32_t payload;
  unsigned char second_min;
  unsigned char second_max;
};

// Example: after E0 the second byte must be at least A0, so E0 80 80, an overlong form below
// U+0800, fails. ED stops at 9F to keep out surrogates, F0 starts at 90 to keep out overlong
// four-byte forms, and F4 stops at 8F to stay at or below U+10FFFF.
constexpr LeadByte classify_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, char32_t{b} & 0x1Fu, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0x0, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0xD, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, char32_t{b} & 0x0Fu, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x0, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, char32_t{b} & 0x07u, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x4, 0x80, 0x8F};
  return {0, 0, 0, 0};  // continuation byte, C0, C1 or F5..FF: never starts a character
}

}  // namespace

Utf8Step decode_utf8_step(std::string_view text, std::size_t offset) noexcept {
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) return {lead, 1, true};

  const LeadByte info = classify_lead(lead);
  if (info.length == 0) return {REPLACEMENT_CHARACTER, 1, false};

  char32_t scalar = info.payload;
  std::size_t consumed = 1;
  while (consumed < info.length) {
    // For truncated input, consumed counts the bytes already accepted, so E2 82 at the end is one
    // ill-formed step of length 2.
    if (offset + consumed >= text.size()) return {REPLACEMENT_CHARACTER, consumed, false};
    const auto b = static_cast<unsigned char>(text[offset + consumed]);
    const unsigned char min = consumed == 1 ? info.second_min : 0x80;
    const unsigned char max = consumed == 1 ? info.second_max : 0xBF;
    // The offending byte is not consumed and starts the next step: E0 80 gives a step of length 1,
    // then 80 alone, so two U+FFFD in all.
    if (b < min || b > max) return {REPLACEMENT_CHARACTER, consumed, false};
    // Example: E2 82 AC gives 2, then 0x82, then 0x20AC.
    scalar = (scalar << 6) | (b & 0x3Fu);
    ++consumed;
  }
  return {scalar, consumed, true};
}

void append_utf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

// Stops at the start of the first invalid step, so the returned length ends on a character
// boundary.
std::size_t valid_utf8_prefix_length(std::string_view bytes) noexcept {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    if (data[offset] < 0x80) {  // the common case, without the full decode
      ++offset;
      continue;
    }
    const Utf8Step step = decode_utf8_step(bytes, offset);
    if (!step.valid) break;
    offset += step.length;
  }
  return offset;
}

bool is_valid_utf8(std::string_view text) noexcept { return valid_utf8_prefix_length(text) == text.size(); }

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // Valid runs are copied whole; only the ill-formed parts are rewritten.
    const std::size_t valid = valid_utf8_prefix_length(bytes.substr(offset));
    text.append(bytes.substr(offset, valid));
    offset += valid;
    // This check is needed because decode_utf8_step requires offset to be below size.
    if (offset == bytes.size()) break;
    // The valid prefix stopped here, so this step is invalid; its scalar is U+FFFD, which is
    // written as three bytes.
    const Utf8Step step = decode_utf8_step(bytes, offset);
    append_utf8(text, step.scalar);
    offset += step.length;
  }
  return text;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string code_points;
  for (std::size_t offset = 0; offset < bytes.size();) {
    const Utf8Step step = decode_utf8_step(bytes, offset);
    code_points += step.scalar;
    offset += step.length;
  }
  return code_points;
}

std::size_t utf8_length(std::string_view bytes) { return decode_utf8_lossy(bytes).size(); }

}  // namespace vantel::text
