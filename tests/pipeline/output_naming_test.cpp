/*
 * These tests cover how output files are named. output_extension gives each format its own text.
 * build_output_path joins the output directory with either the input's stem or a cleaned rename
 * prefix plus a padded number, and then adds the extension. sanitize_prefix keeps only letters,
 * numbers, '-' and '_', code point by code point. The helpers utf8 and hex let the tables name
 * characters by number and print them in failure messages. An exhaustive test over short paths
 * checks that no input can place the result outside the output directory.
 */
#include "pipeline/output_naming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vantel::pipeline {
namespace {

using request::OutputFormat;
using request::Rename;

// UTF-8 encoding of one code point, so the tables below can name characters by number.
std::string utf8(char32_t c) {
  std::string out;
  // Below 0x80 the code point is its own single byte.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string hex(char32_t c) {
  char buffer[16];
  // The format pads to at least four hex digits: 0xE9 prints as "U+00E9" and 0x1F600 as "U+1F600".
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

std::string named(const char* dir, const char* input, std::uint64_t index, OutputFormat format,
                  std::optional<Rename> rename = std::nullopt) {
  // The native string is compared, so the expected texts spell separators as '/'.
  return build_output_path(dir, input, index, format, rename).native();
}

TEST(OutputExtension, IsTheFormatsOwnText) {
  EXPECT_EQ(output_extension(OutputFormat::jpg), "jpg");
  EXPECT_EQ(output_extension(OutputFormat::png), "png");
  EXPECT_EQ(output_extension(OutputFormat::webp), "webp");
}

TEST(BuildOutputPath, WithoutRenameUsesTheInputStem) {
  struct Case { const char* input; OutputFormat format; const char* expected; };
  // The stem is the file name without its last extension: "holiday.final.PNG" gives
  // "holiday.final". In "..png" the stem is ".", and "trail." loses only its final dot. When the
  // path has no file name, the stem is empty and the name is just ".jpg".
  const Case cases[] = {
      {"photos/holiday.final.PNG", OutputFormat::webp, "out/holiday.final.webp"},
      {"/abs/dir/..png", OutputFormat::jpg, "out/..jpg"},          // the stem is a single dot
      {"scan.jpeg", OutputFormat::jpg, "out/scan.jpg"},
      {"a/b/photo.png", OutputFormat::png, "out/photo.png"},       // same extension as the input
      {"my holiday . 2024.tiff", OutputFormat::png, "out/my holiday . 2024.png"},  // kept as it is
      {".profile", OutputFormat::png, "out/.profile.png"},         // a leading dot is no extension
      {"noext", OutputFormat::png, "out/noext.png"},
      {"trail.", OutputFormat::png, "out/trail.png"},
      {"a/b.png/", OutputFormat::jpg, "out/b.jpg"},                // trailing separators ignored
      {"a/b.png//.//", OutputFormat::jpg, "out/b.jpg"},            // so are inner "." components
      {"./c.gif", OutputFormat::jpg, "out/c.jpg"},
      {"x/..png", OutputFormat::png, "out/..png"},
      {"\xD0\xBA\xD0\xBE\xD1\x82.qoi", OutputFormat::webp, "out/\xD0\xBA\xD0\xBE\xD1\x82.webp"},
      // No file name at all: the base name is empty.
      {"", OutputFormat::jpg, "out/.jpg"},
      {".", OutputFormat::jpg, "out/.jpg"},
      {"./", OutputFormat::jpg, "out/.jpg"},
      {"/", OutputFormat::jpg, "out/.jpg"},
      {"//./", OutputFormat::jpg, "out/.jpg"},
      {"a/..", OutputFormat::jpg, "out/.jpg"},
      {"..", OutputFormat::jpg, "out/.jpg"},
      {"a/../", OutputFormat::jpg, "out/.jpg"},
  };
  for (const auto& [input, format, expected] : cases) {
    // Without a rename rule the index has no effect, so a fixed 7 is used for every row.
    EXPECT_EQ(named("out", input, 7, format), expected) << "input: " << input;
  }
}

TEST(BuildOutputPath, InvalidUtf8InTheStemBecomesReplacementCharacter) {
  // Each invalid sequence becomes one U+FFFD (EF BF BD). That covers the lone byte E9 and the
  // truncated four-byte start F0 9F, which yields one replacement rather than two.
  EXPECT_EQ(named("out", "in/caf\xE9 \xF0\x9F.png", 0, OutputFormat::png),
            "out/caf\xEF\xBF\xBD \xEF\xBF\xBD.png");
}

TEST(BuildOutputPath, JoinsOntoTheOutputDirectoryAsGiven) {
  struct Case { const char* dir; const char* expected; };
  // The directory is not normalised. A single trailing slash is not doubled, "out//" and "./" stay
  // as written, and an empty directory yields the bare file name.
  const Case cases[] = {
      {"out", "out/a.jpg"},       {"out/", "out/a.jpg"},          {"", "a.jpg"},
      {"/", "/a.jpg"},            {"../x/./y", "../x/./y/a.jpg"}, {"out//", "out//a.jpg"},
      {"/tmp/o u t", "/tmp/o u t/a.jpg"},
  };
  for (const auto& [dir, expected] : cases) {
    EXPECT_EQ(named(dir, "in/a.png", 0, OutputFormat::jpg), expected) << "dir: " << dir;
  }
}

// Names are not made unique and nothing is checked on disk: the caller decides what a clash means.
TEST(BuildOutputPath, NamesMayCollideAndMayEqualTheInput) {
  // Nothing is made unique, so the result may be the input path itself.
  EXPECT_EQ(named("in", "in/a.png", 0, OutputFormat::png), "in/a.png");
  // Two inputs with the same stem get the same name; without a rename rule their different indices
  // do not separate them.
  EXPECT_EQ(named("out", "x/pic.png", 0, OutputFormat::jpg), named("out", "y/pic.gif", 1, OutputFormat::jpg));
}

TEST(BuildOutputPath, RenameNumbersArePaddedAndWrap) {
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  struct Case { std::uint64_t start; std::uint64_t index; const char* expected; };
  // The number is start plus index, wrapping modulo 2^64. MAX+1 wraps to 0, giving "000", and
  // MAX-1+3 wraps to 1, giving "001". It is padded to at least three digits, and longer numbers
  // such as 1000 are kept whole.
  const Case cases[] = {
      {1, 0, "out/img_001.png"},     {0, 0, "out/img_000.png"},    {998, 0, "out/img_998.png"},
      {998, 1, "out/img_999.png"},   {998, 2, "out/img_1000.png"}, {1, 41, "out/img_042.png"},
      {1, 4999, "out/img_5000.png"},
      {MAX, 0, "out/img_18446744073709551615.png"},
      {MAX, 1, "out/img_000.png"},   {MAX - 1, 3, "out/img_001.png"},
  };
  for (const auto& [start, index, expected] : cases) {
    EXPECT_EQ(named("out", "in/x.jpeg", index, OutputFormat::png, Rename{"img", start}), expected)
        << start << " + " << index;
  }
}

TEST(BuildOutputPath, RenameNumbersFollowThePositionNotTheOrderOfCalls) {
  const Rename rule{"p", 1};
  // Position 1 failed and is never named; the others keep the numbers of their positions.
  std::vector<std::string> names;
  // The indices are named out of order: index 3 with start 1 gives 4, so "p_004" comes first, and
  // the missing index 1 leaves no gap-filling.
  for (std::uint64_t index : {3u, 0u, 2u}) names.push_back(named("o", "f.png", index, OutputFormat::jpg, rule));
  EXPECT_EQ(names, (std::vector<std::string>{"o/p_004.jpg", "o/p_001.jpg", "o/p_003.jpg"}));
}

TEST(BuildOutputPath, RenameUsesTheCleanedPrefixAndIgnoresTheInput) {
  struct Case { std::string prefix; std::string expected; };
  // The input path is ignored and only the sanitized prefix is used. When nothing survives, the
  // name starts with the separator "_". Spaces and slashes are dropped from "my trip/2024", and a
  // prefix ending in "_" keeps it before the separator.
  const Case cases[] = {
      {"", "out/_001.webp"},
      {"   ", "out/_001.webp"},
      {"...", "out/_001.webp"},
      {"//", "out/_001.webp"},
      {"../..", "out/_001.webp"},
      {utf8(0x1F600) + utf8(0x1F389), "out/_001.webp"},
      {"-a_", "out/-a__001.webp"},                     // a trailing "_" gives two underscores
      {"_b-", "out/_b-_001.webp"},
      {"my trip/2024", "out/mytrip2024_001.webp"},
      {"caf" + utf8(0xE9), "out/caf" + utf8(0xE9) + "_001.webp"},
  };
  for (const auto& [prefix, expected] : cases) {
    EXPECT_EQ(named("out", "ignored/name.png", 0, OutputFormat::webp, Rename{prefix, 1}), expected)
        << "prefix: " << prefix;
  }
}

// Whatever the input path holds, the output lands directly inside output_dir under a name that
// ends in the extension. Exhaustive over short paths made of the characters that matter.
TEST(BuildOutputPath, NoInputPathLeadsOutOfTheOutputDirectory) {
  // ".." counts as one piece, so parent references appear whole, next to the invalid byte 0xFF and
  // a space.
  const std::string alphabet[] = {"/", ".", "..", "a", "\xFF", " "};
  std::vector<std::string> inputs{""};
  // Each pass extends every input of the previous length by every piece. The range begin..end is
  // the block added last, giving 1+6+36+216+1296+7776 = 9331 inputs of zero to five pieces.
  for (std::size_t length = 1, begin = 0; length <= 5; ++length) {
    const std::size_t end = inputs.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const auto& piece : alphabet) inputs.push_back(inputs[i] + piece);
    }
    begin = end;
  }
  for (const char* dir : {"out", "out/", "", "/srv/o", "rel/../o/"}) {
    const std::string dir_text = dir;
    // The expected prefix is the directory with one slash added, unless it is empty or already
    // ends in one.
    const std::string prefix = dir_text.empty() || dir_text.back() == '/' ? dir_text : dir_text + "/";
    for (const auto& input : inputs) {
      const std::string result = build_output_path(dir, input, 0, OutputFormat::png, std::nullopt).native();
      ASSERT_EQ(result.compare(0, prefix.size(), prefix), 0) << dir << " + " << input;
      const std::string name = result.substr(prefix.size());
      // With no slash after the prefix, the name is a single path component.
      ASSERT_EQ(name.find('/'), std::string::npos) << dir << " + " << input;
      ASSERT_TRUE(name.ends_with(".png")) << dir << " + " << input;
      ASSERT_EQ(std::filesystem::path(result).filename().native(), name) << dir << " + " << input;
      // A directory ending in '/' has an empty last element as a path, so the parent_path
      // comparison is made only for directories without one.
      if (!dir_text.empty() && dir_text.back() != '/') {
        ASSERT_EQ(std::filesystem::path(result).parent_path(), std::filesystem::path(dir));
      }
    }
  }
}

// Each code point of each inclusive span is passed alone. A passing one must come back unchanged,
// and a failing one must give an empty string. Letters, including alphabetic combining signs, and
// numbers of every kind pass. Other marks, emoji parts, joiners and selectors fail, as do dashes
// other than the ASCII one, full-width punctuation and spaces.
TEST(SanitizePrefix, KeepsAndDropsTheCharactersTheRuleNames) {
  struct Span { char32_t first; char32_t last; bool passes; const char* what; };
  const Span spans[] = {
      {0x00E9, 0x00E9, true, "precomposed e acute"},
      {0x0300, 0x0344, false, "combining diacritics"},
      {0x0345, 0x0345, true, "combining ypogegrammeni (Other_Alphabetic)"},
      {0x0346, 0x0362, false, "combining diacritics"},
      {0x0363, 0x036F, true, "combining Latin small letters"},
      {0x093E, 0x093E, true, "Devanagari vowel sign AA"},
      {0x064E, 0x064E, true, "Arabic fatha"},
      {0x05B0, 0x05B0, true, "Hebrew sheva"},
      {0x094D, 0x094D, false, "Devanagari virama"},
      {0xFF10, 0xFF19, true, "full-width digits"},
      {0x0660, 0x0669, true, "Arabic-Indic digits"},
      {0x0966, 0x096F, true, "Devanagari digits"},
      {0x1D7CE, 0x1D7FF, true, "mathematical digits"},
      {0x00B2, 0x00B3, true, "superscript two and three"},
      {0x00B9, 0x00B9, true, "superscript one"},
      {0x00BC, 0x00BE, true, "vulgar fractions"},
      {0x2460, 0x2460, true, "circled digit one"},
      {0x2776, 0x2776, true, "dingbat negative circled digit one"},
      {0x2160, 0x2188, true, "Roman numerals"},
      {0x3007, 0x3007, true, "ideographic number zero"},
      {0x24B6, 0x24E9, true, "circled Latin letters"},
      {0x1F130, 0x1F149, true, "squared Latin capitals"},
      {0x1F150, 0x1F169, true, "negative circled Latin capitals"},
      {0x1F170, 0x1F189, true, "negative squared Latin capitals"},
      {0x1F600, 0x1F64F, false, "emoticons"},
      {0x1F1E6, 0x1F1FF, false, "regional indicators"},
      {0xFE00, 0xFE0F, false, "variation selectors"},
      {0x200D, 0x200D, false, "zero-width joiner"},
      {0x20E3, 0x20E3, false, "combining enclosing keycap"},
      {0xFFFD, 0xFFFD, false, "replacement character"},
      {0x2010, 0x2011, false, "hyphen and non-breaking hyphen"},
      {0x2013, 0x2013, false, "en dash"},
      {0xFF0D, 0xFF0D, false, "full-width hyphen-minus"},
      {0xFF3F, 0xFF3F, false, "full-width low line"},
      {0x3000, 0x3000, false, "ideographic space"},
      {0x0C5C, 0x0C5C, true, "Telugu archaic shrii (new in 17.0)"},
      {0xA7CE, 0xA7CF, true, "Latin pharyngeal voiced fricative (new in 17.0)"},
      {0x10940, 0x10940, true, "Sidetic letter N01 (new in 17.0)"},
      {0x11DE0, 0x11DE9, true, "Tolong Siki digits (new in 17.0)"},
  };
  for (const auto& [first, last, passes, what] : spans) {
    for (char32_t c = first; c <= last; ++c) {
      const std::string text = utf8(c);
      EXPECT_EQ(sanitize_prefix(text), passes ? text : "") << hex(c) << " " << what;
    }
  }
}

TEST(SanitizePrefix, KeepsExactlyTheSpecifiedCharactersOfAsciiAndLatin1) {
  // All 256 code points are checked. In ASCII only letters, digits, '-' and '_' pass. In Latin-1,
  // 0xAA, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA and 0xBC–0xBE pass, along with everything from 0xC0 except
  // 0xD7 and 0xF7. Controls, 0x80–0x9F and all other punctuation drop.
  for (char32_t c = 0; c <= 0xFF; ++c) {
    const bool ascii_passes = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                              (c >= U'0' && c <= U'9') || c == U'-' || c == U'_';
    const bool latin1_passes = c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 ||
                               c == 0xBA || (c >= 0xBC && c <= 0xBE) ||
                               (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    const std::string text = utf8(c);
    EXPECT_EQ(sanitize_prefix(text), ascii_passes || latin1_passes ? text : "") << hex(c);
  }
}

TEST(SanitizePrefix, KeepsOrderAndDropsOnlyWhatFails) {
  struct Case { std::string in; std::string out; };
  // Filtering works per code point. Survivors keep their order and nothing is replaced, so a
  // decomposed accent loses only its mark and a keycap keeps only its digit.
  const Case cases[] = {
      // Letters of several scripts and full-width digits stay in order; the emoji goes.
      {"Ab" + utf8(0x0416) + utf8(0x4E2D) + utf8(0x1F600) + utf8(0xFF11) + utf8(0x05D0) + "-9",
       "Ab" + utf8(0x0416) + utf8(0x4E2D) + utf8(0xFF11) + utf8(0x05D0) + "-9"},
      {utf8(U'e') + utf8(0x0301) + "x", "ex"},                         // the letter stays, the mark goes
      {utf8(U'1') + utf8(0xFE0F) + utf8(0x20E3), "1"},                 // keycap sequence on a digit
      {utf8(0x1F468) + utf8(0x200D) + utf8(0x1F469), ""},          // joined emoji
      {utf8(0x1F1E9) + utf8(0x1F1EA) + "de", "de"},                // flag
      {"Caf" + utf8(0xC9) + " Cr" + utf8(0xE8) + "me", "Caf" + utf8(0xC9) + "Cr" + utf8(0xE8) + "me"},
      {"a.b/c\\d:e", "abcde"},
      {"ok\xFF\xC3" "x", "okx"},                                   // malformed bytes never pass
  };
  // In "ok\xFF\xC3x", 0xC3 is not followed by a continuation byte, so both bad bytes drop while
  // the 'x' after them stays.
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_prefix(in), out) << in;
}

}  // namespace
}  // namespace vantel::pipeline
