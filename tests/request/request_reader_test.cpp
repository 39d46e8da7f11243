/*
 * Checks read_request by reducing each result to one string, "ok" or the error's text with its
 * line and column, and comparing it with a table row. The rows cover missing, repeated and
 * differently cased keys, every wrong kind of value for quality, files and format, the array
 * form's element counts, and the text around the request. The helpers splice a value into a fixed
 * compact request so the column where it starts is known. Further tests check line and column
 * counting over several lines and the values each field receives.
 */
#include "request/request_reader.h"

#include <gtest/gtest.h>

#include "request/read_outcome.h"

namespace vantel::request {
namespace {

using testing::outcome_text;
using testing::at;
using testing::ReadCase;

// COMPACT is 59 bytes long, which the second_request row relies on: the second copy begins at
// column 60.
const std::string COMPACT = R"({"files":["a.png"],"options":{"quality":80,"format":"png"}})";

// The compact request with `quality` replaced; the value starts at column 41.
std::string with_quality(std::string_view value) {
  // Counting from the opening brace, the colon after "quality" is column 40. Scalar faults land on
  // the value's last byte, so 256, spanning 41 to 43, is reported at 43. An array or object is
  // reported at 40, the byte before its opening bracket.
  return std::string(R"({"files":["a.png"],"options":{"quality":)") + std::string(value) + R"(,"format":"png"}})";
}

// The compact request with `format` replaced; the value starts at column 53.
std::string with_format(std::string_view value) {
  // With the format value starting at 53, a bad name string is reported at its closing quote:
  // "PNG" occupies 53 to 57.
  return std::string(R"({"files":["a.png"],"options":{"quality":80,"format":)") + std::string(value) + "}}";
}

// A request whose options carry one more entry after `format`; its value starts at column 51 plus
// the length of the key in quotes and its colon.
std::string with_options_entry(std::string_view entry) {
  // The fixed part ends with its comma at column 50, so "resize": takes 51 to 59 and its value
  // starts at 60.
  return std::string(R"({"files":[],"options":{"quality":1,"format":"png",)") + std::string(entry) + "}}";
}

class RequestDocument : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RequestDocument, GivesTheExpectedOutcome) {
  // The text is printed on failure because the row's name alone does not show it.
  EXPECT_EQ(outcome_text(read_request(GetParam().text)), GetParam().expected) << GetParam().text;
}

// A missing field is reported at the closing brace of the record that lacks it, for example column
// 12 in {"files":[]}. A repeated key is reported at the end of its second copy, column 19, even
// when the first copy was null or the value after it is malformed. A trailing comma is reported at
// the bracket after it. A type fault found while reading wins over the missing files, as
// first_fault_wins shows.
INSTANTIATE_TEST_SUITE_P(
    Records, RequestDocument,
    ::testing::Values(
        ReadCase{"empty_object", "{}", at("missing field `files`", 1, 2)},
        ReadCase{"empty_array", "[]", at("invalid length 0, expected struct Request with 2 elements", 1, 2)},
        ReadCase{"no_files", R"({"options":{"quality":80,"format":"png"}})", at("missing field `files`", 1, 41)},
        ReadCase{"no_options", R"({"files":[]})", at("missing field `options`", 1, 12)},
        ReadCase{"options_without_quality_and_format", R"({"files":[],"options":{}})",
                 at("missing field `quality`", 1, 24)},
        ReadCase{"options_without_format", R"({"files":[],"options":{"quality":1}})",
                 at("missing field `format`", 1, 35)},
        ReadCase{"options_first", R"({"options":{"quality":80,"format":"png"},"files":["a.png"]})", "ok"},
        ReadCase{"duplicate_files", R"({"files":[],"files":[]})", at("duplicate field `files`", 1, 19)},
        ReadCase{"duplicate_files_space_before_colon", R"({"files":[],"files" :[]})",
                 at("duplicate field `files`", 1, 20)},
        ReadCase{"duplicate_before_malformed_value", R"({"files":[],"files":[1,})",
                 at("duplicate field `files`", 1, 19)},
        // The end step steps over a brace right after the repeated key before the error is positioned.
        ReadCase{"duplicate_key_then_brace", R"({"files":[],"files"})", at("duplicate field `files`", 1, 20)},
        ReadCase{"missing_field_after_spaced_brace", "{\"files\":[] \n }", at("missing field `options`", 2, 2)},
        ReadCase{"duplicate_key_at_end_of_text", R"({"files":[],"files")", at("duplicate field `files`", 1, 19)},
        ReadCase{"resize_null_twice", with_options_entry(R"("resize":null,"resize":null)"),
                 at("duplicate field `resize`", 1, 72)},
        ReadCase{"resize_null_then_record", with_options_entry(R"("resize":null,"resize":[1,2,true])"),
                 at("duplicate field `resize`", 1, 72)},
        ReadCase{"trailing_comma_in_request", R"({"files":[],})", at("trailing comma", 1, 13)},
        ReadCase{"trailing_comma_in_files", R"({"files":["a",],"options":{"quality":1,"format":"png"}})",
                 at("trailing comma", 1, 15)},
        ReadCase{"compact", COMPACT, "ok"},
        ReadCase{"first_fault_wins", R"({"options":{"quality":"80","format":"png"}})",
                 at(R"(invalid type: string "80", expected u8)", 1, 26)},
        ReadCase{"options_null", R"({"files":[],"options":null})",
                 at("invalid type: null, expected struct Options", 1, 26)},
        ReadCase{"options_number", R"({"files":[],"options":7})",
                 at("invalid type: integer `7`, expected struct Options", 1, 23)}),
    [](const auto& info) { return std::string(info.param.name); });

// Any number with a fraction, an exponent or a minus sign on zero is typed as floating point and
// refused whatever its value, so 1e2 shows as 100.0 and -0 as -0.0. Whole numbers outside 0 to 255
// are invalid values, and 1e400 cannot be held at all. 012 fails at its second digit, column 42; a
// leading plus sign fails at its first byte.
INSTANTIATE_TEST_SUITE_P(
    Quality, RequestDocument,
    ::testing::Values(
        ReadCase{"zero", with_quality("0"), "ok"},
        ReadCase{"largest", with_quality("255"), "ok"},
        ReadCase{"above_u8", with_quality("256"), at("invalid value: integer `256`, expected u8", 1, 43)},
        ReadCase{"negative", with_quality("-1"), at("invalid value: integer `-1`, expected u8", 1, 42)},
        ReadCase{"fraction", with_quality("1.5"), at("invalid type: floating point `1.5`, expected u8", 1, 43)},
        ReadCase{"exponent", with_quality("1e2"), at("invalid type: floating point `100.0`, expected u8", 1, 43)},
        ReadCase{"whole_float", with_quality("80.0"), at("invalid type: floating point `80.0`, expected u8", 1, 44)},
        ReadCase{"negative_zero", with_quality("-0"), at("invalid type: floating point `-0.0`, expected u8", 1, 42)},
        ReadCase{"large_float", with_quality("1e20"), at("invalid type: floating point `1e+20`, expected u8", 1, 44)},
        ReadCase{"string", with_quality(R"("5")"), at(R"(invalid type: string "5", expected u8)", 1, 43)},
        ReadCase{"boolean", with_quality("true"), at("invalid type: boolean `true`, expected u8", 1, 44)},
        ReadCase{"null", with_quality("null"), at("invalid type: null, expected u8", 1, 44)},
        ReadCase{"array", with_quality("[]"), at("invalid type: sequence, expected u8", 1, 40)},
        ReadCase{"object", with_quality("{}"), at("invalid type: map, expected u8", 1, 40)},
        ReadCase{"out_of_range", with_quality("1e400"), at("number out of range", 1, 45)},
        ReadCase{"leading_zero", with_quality("012"), at("invalid number", 1, 42)},
        ReadCase{"plus_sign", with_quality("+5"), at("expected value", 1, 41)},
        ReadCase{"misspelt_word", with_quality("nul,"), at("expected ident", 1, 44)}),
    [](const auto& info) { return std::string(info.param.name); });

// An end of text is reported at the last byte present, column 13 for {"files":["a". A wrong
// element is named against a path string, while a wrong files value as a whole is named against a
// sequence.
INSTANTIATE_TEST_SUITE_P(
    Files, RequestDocument,
    ::testing::Values(
        ReadCase{"string", R"({"files":"x"})", at(R"(invalid type: string "x", expected a sequence)", 1, 12)},
        ReadCase{"object", R"({"files":{"a":1}})", at("invalid type: map, expected a sequence", 1, 9)},
        ReadCase{"null", R"({"files":null})", at("invalid type: null, expected a sequence", 1, 13)},
        ReadCase{"number_among_paths", R"({"files":["a",5]})",
                 at("invalid type: integer `5`, expected path string", 1, 15)},
        ReadCase{"array_among_paths", R"({"files":["a",[]]})", at("invalid type: sequence, expected path string", 1, 14)},
        ReadCase{"missing_comma", R"({"files":["a" "b"]})", at("expected `,` or `]`", 1, 15)},
        ReadCase{"end_inside", R"({"files":["a")", at("EOF while parsing a list", 1, 13)},
        ReadCase{"end_after_comma", R"({"files":["a",)", at("EOF while parsing a value", 1, 14)},
        ReadCase{"end_before_value", R"({"files":)", at("EOF while parsing a value", 1, 9)}),
    [](const auto& info) { return std::string(info.param.name); });

// A format is either a name string or a one-entry object whose value is null. Names are matched
// after unescaping and in exact case, and a decoded line feed appears as itself in the message.
// Any other value, null included, gets "expected value" at its first byte, column 53.
INSTANTIATE_TEST_SUITE_P(
    Format, RequestDocument,
    ::testing::Values(
        ReadCase{"object_form", with_format(R"({"png":null})"), "ok"},
        ReadCase{"object_form_spaced", with_format(" { \"png\" : null } "), "ok"},
        ReadCase{"escaped_name", with_format(R"("p\u006eg")"), "ok"},
        ReadCase{"capitals", with_format(R"("PNG")"),
                 at("unknown variant `PNG`, expected one of `jpg`, `png`, `webp`", 1, 57)},
        ReadCase{"gif", with_format(R"("gif")"), at("unknown variant `gif`, expected one of `jpg`, `png`, `webp`", 1, 57)},
        ReadCase{"jpeg", with_format(R"("jpeg")"),
                 at("unknown variant `jpeg`, expected one of `jpg`, `png`, `webp`", 1, 58)},
        ReadCase{"name_with_line_feed", with_format(R"("a\nb")"),
                 at("unknown variant `a\nb`, expected one of `jpg`, `png`, `webp`", 1, 58)},
        ReadCase{"object_gif", with_format(R"({"gif":null})"),
                 at("unknown variant `gif`, expected one of `jpg`, `png`, `webp`", 1, 58)},
        ReadCase{"object_value_5", with_format(R"({"png":5})"), at("invalid type: integer `5`, expected unit", 1, 60)},
        ReadCase{"object_value_array", with_format(R"({"png":[]})"), at("invalid type: sequence, expected unit", 1, 59)},
        ReadCase{"object_second_entry", with_format(R"({"png":null,"x":1})"), at("expected value", 1, 63)},
        ReadCase{"object_empty", with_format("{}"), at("expected value", 1, 54)},
        ReadCase{"object_key_not_string", with_format("{png}"), at("key must be a string", 1, 54)},
        ReadCase{"object_without_colon", with_format(R"({"png"})"), at("expected `:`", 1, 59)},
        ReadCase{"object_end_after_null", R"({"files":[],"options":{"quality":1,"format":{"png":null)",
                 at("EOF while parsing an object", 1, 55)},
        ReadCase{"object_end_after_brace", R"({"files":[],"options":{"quality":1,"format":{)",
                 at("EOF while parsing an object", 1, 45)},
        ReadCase{"null", with_format("null"), at("expected value", 1, 53)},
        ReadCase{"number", with_format("5"), at("expected value", 1, 53)},
        ReadCase{"true", with_format("true"), at("expected value", 1, 53)},
        ReadCase{"array", with_format(R"(["png"])"), at("expected value", 1, 53)}),
    [](const auto& info) { return std::string(info.param.name); });

// All five Options elements are required, the optional steps given as null. An element past the
// end is reported as trailing characters at its first byte, column 31. A comma followed by the
// closing bracket is instead a trailing comma at that bracket.
INSTANTIATE_TEST_SUITE_P(
    ArrayForm, RequestDocument,
    ::testing::Values(
        ReadCase{"complete", R"([["a.png"],[80,"png",null,null,null]])", "ok"},
        ReadCase{"only_files", R"([[]])", at("invalid length 1, expected struct Request with 2 elements", 1, 4)},
        ReadCase{"third_element", R"([[],[80,"png",null,null,null],5])", at("trailing characters", 1, 31)},
        ReadCase{"third_element_at_end", R"([[],[80,"png",null,null,null],)", at("trailing characters", 1, 30)},
        ReadCase{"trailing_comma", R"([[],[80,"png",null,null,null],])", at("trailing comma", 1, 31)},
        ReadCase{"options_short", R"([[],[80,"png"]])",
                 at("invalid length 2, expected struct Options with 5 elements", 1, 14)},
        ReadCase{"options_without_rename", R"([[],[80,"png",null,null]])",
                 at("invalid length 4, expected struct Options with 5 elements", 1, 24)},
        ReadCase{"comma_first", R"([,[]])", at("expected value", 1, 2)},
        ReadCase{"missing_comma", R"([[] {}])", at("expected `,` or `]`", 1, 5)},
        ReadCase{"end_inside", R"([[])", at("EOF while parsing a list", 1, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TopLevel, RequestDocument,
    ::testing::Values(
        ReadCase{"number", "5", at("invalid type: integer `5`, expected struct Request", 1, 1)},
        ReadCase{"string", R"(  "abc")", at(R"(invalid type: string "abc", expected struct Request)", 1, 7)},
        ReadCase{"null", "null", at("invalid type: null, expected struct Request", 1, 4)},
        ReadCase{"letter", "x", at("expected value", 1, 1)},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{}", at("expected value", 1, 1)},
        ReadCase{"form_feed", "\f{}", at("expected value", 1, 1)},
        ReadCase{"white_space_after", COMPACT + " \t\r\n", "ok"},
        ReadCase{"second_request", COMPACT + COMPACT, at("trailing characters", 1, 60)},
        ReadCase{"byte_after", COMPACT + "\n x", at("trailing characters", 2, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

// The request of the positions example laid out over four lines, with `line_end` between lines.
std::string four_line_request(std::string_view line_end, std::string_view extra_entry = "") {
  std::string text = "{";
  text += line_end;
  text += R"(  "files": ["a.png"],)";
  text += line_end;
  text += R"(  "options": {)";
  text += extra_entry;
  text += R"("quality": 80, "format": "png",})";
  text += line_end;
  text += "}";
  return text;
}

TEST(RequestPositions, CountLinesAndBytesOfTheFaultsLine) {
  // Columns count bytes from the start of the fault's line: the third call adds a nine-byte entry
  // and the column moves from 46 to 55, not to 54.
  EXPECT_EQ(outcome_text(read_request(four_line_request("\n"))), at("trailing comma", 3, 46));
  // A CRLF ending still gives column 46, so the CR before each LF adds nothing to the following
  // line's columns.
  EXPECT_EQ(outcome_text(read_request(four_line_request("\r\n"))), at("trailing comma", 3, 46));
  // The skipped entry holds one two-byte character: nine bytes in all.
  EXPECT_EQ(outcome_text(read_request(four_line_request("\n", "\"\xC3\xA9\": 1, "))), at("trailing comma", 3, 55));
}

TEST(RequestValues, ObjectFormGivesEveryField) {
  auto request = read_request(R"({
    "files": ["a.png", "", "a.png", "dir/\u00e9.jpg"],
    "options": {
      "quality": 255, "format": {"webp": null},
      "resize": {"width": 800, "height": 600, "keepAspect": true},
      "watermark": {"type": "image", "value": "w.png", "opacity": 0.25, "position": "top-left"},
      "rename": {"prefix": "holiday", "start": 18446744073709551615}
    }
  })");
  ASSERT_TRUE(request) << request.error().to_text();
  // The braced vector is wrapped in parentheses because its commas would otherwise split the
  // macro's arguments.
  EXPECT_EQ(request->files, (std::vector<std::filesystem::path>{"a.png", "", "a.png", "dir/\xC3\xA9.jpg"}));
  EXPECT_EQ(request->options.quality, 255);
  EXPECT_EQ(request->options.format, OutputFormat::webp);
  ASSERT_TRUE(request->options.resize);
  EXPECT_EQ(request->options.resize->width, 800u);
  EXPECT_EQ(request->options.resize->height, 600u);
  EXPECT_TRUE(request->options.resize->keep_aspect);
  ASSERT_TRUE(request->options.watermark);
  EXPECT_EQ(request->options.watermark->type, "image");
  EXPECT_EQ(request->options.watermark->value, "w.png");
  EXPECT_EQ(request->options.watermark->opacity, 0.25f);
  EXPECT_EQ(request->options.watermark->position, "top-left");
  ASSERT_TRUE(request->options.rename);
  EXPECT_EQ(request->options.rename->prefix, "holiday");
  EXPECT_EQ(request->options.rename->start, 18446744073709551615u);
}

TEST(RequestValues, ArrayFormGivesEveryField) {
  // In the array form every step is an array of its own members in declared order. An empty
  // watermark value, zero opacity and zero quality are all accepted.
  auto request = read_request(R"([["x.gif"], [0, "jpg", [1, 2, false], ["text", "", 0, ""], ["p", 7]]])");
  ASSERT_TRUE(request) << request.error().to_text();
  EXPECT_EQ(request->files, std::vector<std::filesystem::path>{"x.gif"});
  EXPECT_EQ(request->options.quality, 0);
  EXPECT_EQ(request->options.format, OutputFormat::jpg);
  ASSERT_TRUE(request->options.resize);
  EXPECT_FALSE(request->options.resize->keep_aspect);
  ASSERT_TRUE(request->options.watermark);
  EXPECT_EQ(request->options.watermark->type, "text");
  ASSERT_TRUE(request->options.rename);
  EXPECT_EQ(request->options.rename->start, 7u);
}

TEST(RequestValues, AbsentOrNullStepsAreNone) {
  // Leaving a step out, giving it null, and giving the options as an array with nulls all read as
  // no step. The third row also shows that an array-form record may sit inside an object-form
  // request.
  for (const std::string text : {
           R"({"files":[],"options":{"quality":1,"format":"png"}})",
           R"({"files":[],"options":{"quality":1,"format":"png","resize":null,"watermark":null,"rename":null}})",
           R"({"files":[],"options":[1,"png",null,null,null]})",
       }) {
    auto request = read_request(text);
    ASSERT_TRUE(request) << text << ": " << request.error().to_text();
    EXPECT_EQ(request->options.format, OutputFormat::png);
    EXPECT_FALSE(request->options.resize) << text;
    EXPECT_FALSE(request->options.watermark) << text;
    EXPECT_FALSE(request->options.rename) << text;
  }
}

TEST(RequestValues, KeysAreMatchedExactlyAfterUnescaping) {
  // Keys in other letter cases are skipped with their values, whatever those hold; the escaped key
  // is `files` itself.
  auto request = read_request(
      R"({"Files":[1,{"a":[]}],"fil\u0065s":["b.png"],"options":{"QUALITY":"x","quality":9,"format":"png"}})");
  ASSERT_TRUE(request) << request.error().to_text();
  EXPECT_EQ(request->files, std::vector<std::filesystem::path>{"b.png"});
  EXPECT_EQ(request->options.quality, 9);
  // Since Files is not files, the only files key is missing, and it is reported at the final
  // brace, column 51.
  EXPECT_EQ(outcome_text(read_request(R"({"Files":[],"options":{"quality":1,"format":"jpg"}})")),
            at("missing field `files`", 1, 51));
}

}  // namespace
}  // namespace vantel::request
