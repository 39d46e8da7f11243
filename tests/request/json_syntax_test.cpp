// The syntax the reader accepts under the records: strings, numbers, skipped values, positions,
// and bad input of every length.
#include <gtest/gtest.h>

#include <memory>

#include "request/read_outcome.h"
#include "request/request_reader.h"
#include "request/step_records_reader.h"

namespace vantel::request {
namespace {

using testing::outcome_text;
using testing::at;
using testing::ReadCase;

// Options that read successfully, appended after the field under test so that only the probed
// value can fail.
const std::string OPTIONS = R"("options":{"quality":1,"format":"png"})";

// A path in `files`: its opening quote stands at column 11.
std::string in_files(std::string_view value) { return R"({"files":[)" + std::string(value) + "]," + OPTIONS + "}"; }
// The text cut right after a path's opening bytes.
std::string files_cut(std::string_view value) { return R"({"files":[)" + std::string(value); }
// A value under a key no record names: it starts at column 6.
std::string skipped(std::string_view value) { return R"({"x":)" + std::string(value) + R"(,"files":[],)" + OPTIONS + "}"; }
// The _cut helpers end the text right after the value, without the closing brace. For
// skipped_cut("[1,]}"), [ is at column 6, 1 at 7, the comma at 8 and ] at 9, where expected value
// is reported.
std::string skipped_cut(std::string_view value) { return R"({"x":)" + std::string(value); }
// A Resize width read on its own: the value starts at column 10.
std::string width(std::string_view value) { return R"({"width":)" + std::string(value) + "}"; }
// For width("1e2147483648"), the twelve value bytes fill columns 10 to 21, and the out-of-range
// error names 21, the last digit, not the closing brace.
std::string width_cut(std::string_view value) { return R"({"width":)" + std::string(value); }

class RequestSyntax : public ::testing::TestWithParam<ReadCase> {};
// outcome_text turns a result into "ok" or its message with line and column, so each case compares
// a single string.
TEST_P(RequestSyntax, GivesTheExpectedOutcome) {
  EXPECT_EQ(outcome_text(read_request(GetParam().text)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    WhiteSpaceAndPositions, RequestSyntax,
    ::testing::Values(
        ReadCase{"empty_text", "", at("EOF while parsing a value", 1, 0)},
        ReadCase{"two_line_feeds", "\n\n", at("EOF while parsing a value", 3, 0)},
        ReadCase{"three_spaces", "   ", at("EOF while parsing a value", 1, 3)},
        ReadCase{"ends_with_line_feed", "{\"files\":[]\n", at("EOF while parsing an object", 2, 0)},
        ReadCase{"tab_counts_one", "\t\t{,", at("key must be a string", 1, 4)},
        ReadCase{"two_byte_characters_count_two", "{\"\xC3\xA9\xC3\xA9\":1 2", at("expected `,` or `}`", 1, 11)},
        ReadCase{"non_breaking_space_is_no_white_space", "\xC2\xA0{}", at("expected value", 1, 1)},
        ReadCase{"object_cut_before_key", "{", at("EOF while parsing an object", 1, 1)},
        ReadCase{"object_comma_first", "{,}", at("key must be a string", 1, 2)},
        ReadCase{"object_cut_after_comma", R"({"files":[],)", at("EOF while parsing a value", 1, 12)},
        ReadCase{"object_key_not_string", R"({"files":[],5:1})", at("key must be a string", 1, 13)},
        ReadCase{"object_missing_comma", R"({"files":[] "options":1})", at("expected `,` or `}`", 1, 13)},
        ReadCase{"object_missing_colon", R"({"files" [])", at("expected `:`", 1, 10)},
        ReadCase{"object_cut_before_colon", R"({"files" )", at("EOF while parsing an object", 1, 9)},
        ReadCase{"object_cut_after_value", R"({"files":[])", at("EOF while parsing an object", 1, 11)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Strings, RequestSyntax,
    ::testing::Values(
        ReadCase{"raw_tab", in_files("\"a\tb\""),
                 at("control character (\\u0000-\\u001F) found while parsing a string", 1, 13)},
        ReadCase{"raw_line_feed", in_files("\"a\nb\""),
                 at("control character (\\u0000-\\u001F) found while parsing a string", 2, 0)},
        ReadCase{"lead_surrogate_then_quote", in_files(R"("\ud83d")"), at("unexpected end of hex escape", 1, 18)},
        ReadCase{"lead_surrogate_then_letter", in_files(R"("\ud83dx")"), at("unexpected end of hex escape", 1, 18)},
        ReadCase{"lead_surrogate_then_other_escape", in_files(R"("\ud83d\n")"),
                 at("unexpected end of hex escape", 1, 19)},
        ReadCase{"lead_surrogate_then_no_trail", in_files(R"("\ud83d\u0041")"),
                 at("lone leading surrogate in hex escape", 1, 23)},
        ReadCase{"trail_surrogate_alone", in_files(R"("\ude00")"), at("lone leading surrogate in hex escape", 1, 17)},
        ReadCase{"unknown_escape", in_files(R"("\x41")"), at("invalid escape", 1, 13)},
        ReadCase{"bad_hex_digit", in_files(R"("\u12g4")"), at("invalid escape", 1, 17)},
        ReadCase{"cut_inside", files_cut(R"("abc)"), at("EOF while parsing a string", 1, 14)},
        ReadCase{"cut_after_backslash", files_cut(R"("\)"), at("EOF while parsing a string", 1, 12)},
        ReadCase{"cut_inside_hex", files_cut(R"("\u12)"), at("EOF while parsing a string", 1, 15)},
        ReadCase{"cut_before_trail", files_cut(R"("\ud83d)"), at("EOF while parsing a string", 1, 17)},
        ReadCase{"cut_after_trail_backslash", files_cut(R"("\ud83d\)"), at("EOF while parsing a string", 1, 18)}),
    [](const auto& info) { return std::string(info.param.name); });

// Values under unknown keys are only checked for syntax. So a number past the double range, a
// thirty-digit integer and an unpaired surrogate are all accepted, while malformed text inside
// them is still reported at its byte.
INSTANTIATE_TEST_SUITE_P(
    SkippedValues, RequestSyntax,
    ::testing::Values(
        ReadCase{"every_kind", skipped(R"([[],{},"",0,-1.5e+3,true,false,null,{"a":{"a":[1]},"a":2}])"), "ok"},
        ReadCase{"huge_number", skipped("1e999"), "ok"},
        ReadCase{"long_integer", skipped("123456789012345678901234567890"), "ok"},
        ReadCase{"unpaired_surrogate", skipped(R"("\ud800")"), "ok"},
        ReadCase{"trailing_comma_in_array", skipped_cut("[1,]}"), at("expected value", 1, 9)},
        ReadCase{"trailing_comma_in_object", skipped_cut(R"({"a":1,}})"), at("key must be a string", 1, 13)},
        ReadCase{"comma_first_in_array", skipped_cut("[,1]}"), at("expected value", 1, 7)},
        ReadCase{"closing_bracket_alone", skipped_cut("]}"), at("expected value", 1, 6)},
        ReadCase{"number_without_fraction_digits", skipped_cut("1.}"), at("invalid number", 1, 8)},
        ReadCase{"number_cut_after_point", skipped_cut("1."), at("invalid number", 1, 7)},
        ReadCase{"number_cut_after_minus", skipped_cut("-"), at("invalid number", 1, 6)},
        ReadCase{"number_cut_after_exponent", skipped_cut("1e"), at("invalid number", 1, 7)},
        ReadCase{"exponent_without_digits", skipped_cut("1e+}"), at("invalid number", 1, 9)},
        ReadCase{"leading_zero", skipped_cut("01}"), at("invalid number", 1, 7)},
        ReadCase{"missing_comma_in_array", skipped_cut("[1 2]}"), at("expected `,` or `]`", 1, 9)},
        ReadCase{"missing_comma_in_object", skipped_cut(R"({"a":1 "b":2}})"), at("expected `,` or `}`", 1, 13)},
        ReadCase{"missing_colon", skipped_cut(R"({"a" 1}})"), at("expected `:`", 1, 11)},
        ReadCase{"key_not_string", skipped_cut("{1:2}}"), at("key must be a string", 1, 7)},
        ReadCase{"cut_in_array", skipped_cut("["), at("EOF while parsing a list", 1, 6)},
        ReadCase{"cut_after_array_comma", skipped_cut("[1,"), at("EOF while parsing a value", 1, 8)},
        ReadCase{"cut_after_object_comma", skipped_cut(R"({"a":1,)"), at("EOF while parsing an object", 1, 12)},
        ReadCase{"cut_before_object_colon", skipped_cut(R"({"a")"), at("EOF while parsing an object", 1, 9)},
        ReadCase{"cut_after_object_colon", skipped_cut(R"({"a":)"), at("EOF while parsing a value", 1, 10)},
        ReadCase{"cut_after_key_colon", R"({"x":)", at("EOF while parsing a value", 1, 5)},
        ReadCase{"unknown_escape", skipped_cut(R"("\q"})"), at("invalid escape", 1, 8)},
        ReadCase{"bad_hex_digits", skipped_cut(R"("\u12"})"), at("invalid escape", 1, 12)},
        ReadCase{"control_character", skipped_cut("\"\x01\"}"),
                 at("control character (\\u0000-\\u001F) found while parsing a string", 1, 7)},
        ReadCase{"misspelt_word", skipped_cut("tru}"), at("expected ident", 1, 9)},
        ReadCase{"cut_word", skipped_cut("fals"), at("EOF while parsing a value", 1, 9)}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls read_resize on its own JsonReader, so the text is only the resize object. A width must be
// an unsigned 32-bit integer, and any float is refused with its value in the message.
class NumberSyntax : public ::testing::TestWithParam<ReadCase> {};
TEST_P(NumberSyntax, GivesTheExpectedOutcome) {
  JsonReader reader(GetParam().text);
  EXPECT_EQ(outcome_text(read_resize(reader)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberSyntax,
    ::testing::Values(
        ReadCase{"exponent_passing_int_range", width("1e2147483648"), at("number out of range", 1, 21)},
        ReadCase{"exponent_passing_before_its_end", width("1e21474836480000"), at("number out of range", 1, 21)},
        ReadCase{"largest_exponent_overflows_value", width("1e2147483647"), at("number out of range", 1, 21)},
        ReadCase{"zero_with_huge_exponent", width("0.0e2147483648"),
                 at("invalid type: floating point `0.0`, expected u32", 1, 23)},
        ReadCase{"huge_negative_exponent", width("1e-2147483648"),
                 at("invalid type: floating point `0.0`, expected u32", 1, 22)},
        ReadCase{"negative_tiny_keeps_sign", width("-1e-2147483649"),
                 at("invalid type: floating point `-0.0`, expected u32", 1, 23)},
        ReadCase{"below_smallest_double", width("-1e-400"), at("invalid type: floating point `-0.0`, expected u32", 1, 16)},
        ReadCase{"smallest_double", width("5e-324"), at("invalid type: floating point `5e-324`, expected u32", 1, 15)},
        ReadCase{"largest_double", width("1.7976931348623157e308"),
                 at("invalid type: floating point `1.7976931348623157e+308`, expected u32", 1, 31)},
        ReadCase{"above_largest_double", width("1.7976931348623159e308"), at("number out of range", 1, 31)},
        ReadCase{"many_digits_scaled_down", width("123456789012345678901234567890e-10"),
                 at("invalid type: floating point `1.2345678901234567e+19`, expected u32", 1, 43)},
        ReadCase{"correctly_rounded", width("0.30000000000000004"),
                 at("invalid type: floating point `0.30000000000000004`, expected u32", 1, 28)},
        ReadCase{"small_fraction", width("0.000001"), at("invalid type: floating point `1e-6`, expected u32", 1, 17)},
        ReadCase{"minus_then_brace", width("-"), at("invalid number", 1, 11)},
        ReadCase{"cut_after_minus", width_cut("-"), at("EOF while parsing a value", 1, 10)},
        ReadCase{"point_then_brace", width("1."), at("invalid number", 1, 12)},
        ReadCase{"cut_after_point", width_cut("1."), at("EOF while parsing a value", 1, 11)},
        ReadCase{"exponent_then_brace", width("1e"), at("invalid number", 1, 12)},
        ReadCase{"exponent_sign_then_brace", width("1e-"), at("invalid number", 1, 13)},
        ReadCase{"cut_after_exponent", width_cut("1E+"), at("EOF while parsing a value", 1, 12)},
        ReadCase{"two_zeros", width("00"), at("invalid number", 1, 11)},
        ReadCase{"point_first", width(".5"), at("expected value", 1, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringValues, EscapesAreResolved) {
  auto request = read_request(in_files(
      R"("a\tb", "\ud83d\ude00", "a\u0000b", "\"\\\/\b\f\n\r\t", "\u00e9\u20AC", "plain \u00C9")"));
  ASSERT_TRUE(request) << request.error().to_text();
  std::vector<std::string> texts;
  for (const auto& path : request->files) texts.push_back(path.native());
  EXPECT_EQ(texts, (std::vector<std::string>{"a\tb", "\xF0\x9F\x98\x80", std::string("a\0b", 3), "\"\\/\b\f\n\r\t",
                                             "\xC3\xA9\xE2\x82\xAC", "plain \xC3\x89"}));
}

// Every proper prefix of a valid request is refused, and no prefix is read beyond its end: each is
// copied into a buffer of exactly its length, where the sanitizer build catches a read past it.
TEST(BadInput, EveryPrefixOfAValidRequestIsRefused) {
  // Three valid requests: a minimal one; one with skipped values, escapes, every option and the
  // largest u64; and one written as nested arrays with CRLF line breaks.
  const std::vector<std::string> requests = {
      R"({"files":["a.png"],"options":{"quality":80,"format":"png"}})",
      R"({"x":[{"y":"\ud800"},-1.5e+3,true,null],"files":["a\u00e9\ud83d\ude00\"b"],)"
      R"("options":{"quality":1,"format":{"webp":null},"resize":{"width":1,"height":2,"keepAspect":false},)"
      R"("watermark":["image","w.png",1e-2,"top-left"],"rename":{"prefix":"p","start":18446744073709551615}}})",
      "[\r\n[\"a\" , \"b\"],\r\n[255, \"jpg\", null, null, [\"p\", 0]]\r\n]",
  };
  for (const std::string& request : requests) {
    // The whole request must read successfully, so each failing prefix fails only because of the
    // cut.
    ASSERT_TRUE(read_request(request)) << request;
    for (std::size_t length = 0; length < request.size(); ++length) {
      // A zero-length prefix still allocates one byte, but the view covers none of it, so any read
      // is still past the end.
      auto bytes = std::make_unique<char[]>(length == 0 ? 1 : length);
      std::copy_n(request.data(), length, bytes.get());
      auto result = read_request(std::string_view(bytes.get(), length));
      ASSERT_FALSE(result) << "prefix of length " << length << " of " << request;
      // The reader cannot point past the bytes it was given; for the prefix "{", the report is EOF
      // at column 1.
      EXPECT_LE(result.error().column, length);
    }
  }
}

TEST(BadInput, DeeplyNestedSkippedValuesUseNoCallStack) {
  // At this depth, a skip that recursed once per level could overflow the call stack, so each text
  // must still end in an ordinary outcome.
  constexpr std::size_t DEPTH = 100000;
  std::string closed = R"({"x":)" + std::string(DEPTH, '[') + std::string(DEPTH, ']') + R"(,"files":[],)" + OPTIONS + "}";
  EXPECT_EQ(outcome_text(read_request(closed)), "ok");

  std::string objects = R"({"x":)";
  for (std::size_t i = 0; i < DEPTH; ++i) objects += R"([{"a":)";
  EXPECT_EQ(outcome_text(read_request(objects)), at("EOF while parsing a value", 1, objects.size()));

  std::string open = R"({"x":)" + std::string(DEPTH, '[');
  // The innermost open value is an array, hence EOF while parsing a list at the last bracket.
  EXPECT_EQ(outcome_text(read_request(open)), at("EOF while parsing a list", 1, open.size()));

  // Nested arrays where a record's field is due are refused at once, not descended into.
  EXPECT_EQ(outcome_text(read_request(R"({"files":)" + std::string(DEPTH, '['))),
            at("invalid type: sequence, expected path string", 1, 10));
}

}  // namespace
}  // namespace vantel::request
