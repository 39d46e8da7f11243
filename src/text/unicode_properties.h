// Unicode character properties (Unicode 17.0) used to clean rename prefixes and to decide which
// characters the quoted strings of messages write as escapes.
//
// Pure lookups over constant tables: no allocation, safe to call from any thread.
#pragma once

namespace vantel::text {

// True when the character has the derived property Alphabetic (letters of every script, letter
// numbers, and the marks and symbols with Other_Alphabetic). False for anything that is not a
// Unicode scalar value.
bool has_alphabetic_property(char32_t character) noexcept;

// True when the character's general category is Nd, Nl or No (decimal digits of every script,
// letter numbers, other numbers); this is not the Numeric_Type property. False for anything that
// is not a Unicode scalar value.
bool has_numeric_property(char32_t character) noexcept;

// True when the character shows nothing a reader can see on its own: general category Cc, Cf,
// Cs, Co, Cn (unassigned code points and noncharacters), Zl or Zp, or a space separator (Zs)
// other than U+0020. False above U+10FFFF.
bool is_not_printable(char32_t character) noexcept;

// True when the character has the property Grapheme_Extend: combining marks and the other
// characters that join the one before them into one visible unit. False above U+10FFFF.
bool has_grapheme_extend_property(char32_t character) noexcept;

}  // namespace vantel::text
