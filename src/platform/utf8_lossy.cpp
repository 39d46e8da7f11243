/*
 * Decodes UTF-8 one sequence at a time with decode_one. A valid sequence advances by its full
 * length; an invalid one becomes U+FFFD and advances past its maximal invalid subpart. The prefix
 * check stops at the first invalid sequence. The lossy decoders replace each invalid sequence and
 * go on, and utf8_lossy re-encodes the code points they produce.
 */
#include "platform/utf8_lossy.h"

namespace vantel::platform {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

struct Decoded {
  char32_t code_point;  // REPLACEMENT_CHARACTER when the sequence is invalid
  std::size_t length;   // bytes consumed: the whole sequence, or its maximal invalid subpart
  bool valid;
};

// Decodes one sequence at the start of `bytes` (not empty). The allowed range of the second byte
// depends on the lead byte; that is what rules out overlong forms, surrogates and values past
// U+10FFFF.
Decoded decode_one(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t continuation_count = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t value = 0;
  // C0 and C1 are not accepted as leads, because their two-byte forms are overlong. Bytes 0x80 to
  // 0xBF and 0xF5 and up fall to the else branch and use one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_count = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_count = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_count = 3;
    value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {REPLACEMENT_CHARACTER, 1, false};
  }

  for (std::size_t i = 1; i <= continuation_count; ++i) {
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    // The returned length i counts the lead and the continuations accepted so far. For "E0 80",
    // the 0x80 is below A0 at i = 1, so only the lead is consumed. The 0x80 then fails as a lead
    // on its own, and the pair gives two U+FFFD. For "F0 90" at the end of input, i = 2 reaches
    // the size, and both bytes become one U+FFFD.
    if (i >= bytes.size() || byte(i) < low || byte(i) > high) return {REPLACEMENT_CHARACTER, i, false};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return {value, continuation_count + 1, true};
}

}  // namespace

// The branch is chosen by the value alone. Every value from 0x10000 up takes the four-byte form.
std::string encode_utf8(char32_t code_point) {
  std::string out;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

std::size_t valid_utf8_prefix_length(std::string_view bytes) {
  std::size_t position = 0;
  while (position < bytes.size()) {
    const Decoded decoded = decode_one(bytes.substr(position));
    // The invalid sequence is not counted, so the result ends where it begins.
    if (!decoded.valid) break;
    position += decoded.length;
  }
  return position;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix_length(bytes) == bytes.size(); }

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string code_points;
  for (std::size_t position = 0; position < bytes.size();) {
    const Decoded decoded = decode_one(bytes.substr(position));
    code_points += decoded.code_point;
    position += decoded.length;
  }
  return code_points;
}

std::string utf8_lossy(std::string_view bytes) {
  // Valid input is copied as it is, without the decode and re-encode round trip.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  for (char32_t code_point : decode_utf8_lossy(bytes)) text += encode_utf8(code_point);
  return text;
}

// Every invalid subpart counts as one code point, because it decodes to one U+FFFD.
std::size_t utf8_length(std::string_view bytes) { return decode_utf8_lossy(bytes).size(); }

}  // namespace vantel::platform
