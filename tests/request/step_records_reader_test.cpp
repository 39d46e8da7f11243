/*
 * Checks read_resize, read_watermark and read_rename, each on a JsonReader of its own over a text
 * holding only that record, in object and array forms, comparing the outcome string with a table
 * row. Further tests show how opacity is rounded to 32 bits, that strings keep every byte they
 * were written with, and where the reader stands after a record. A last test shows the same faults
 * inside a whole request reported at request columns instead.
 */
#include "request/step_records_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "request/read_outcome.h"
#include "request/request_reader.h"

namespace vantel::request {
namespace {

using testing::outcome_text;
using testing::at;
using testing::ReadCase;

template <typename Record>
JsonResult<Record> read_alone(JsonResult<Record> (*read)(JsonReader&), std::string_view text) {
  JsonReader reader(text);
  return read(reader);
}

// Each reader reads a text of its own here, so positions count from the record's first byte.
class ResizeRecord : public ::testing::TestWithParam<ReadCase> {};
TEST_P(ResizeRecord, GivesTheExpectedOutcome) {
  EXPECT_EQ(outcome_text(read_alone(read_resize, GetParam().text)), GetParam().expected) << GetParam().text;
}

// Numbers down to the smallest 64-bit signed integer stay integers and fail the u32 range as
// invalid values; one further below, or 21 digits, turns into floating point and fails as a type.
// A misspelt word fails at the first wrong byte, here the brace at column 39. A word cut off by
// the end of text fails as EOF at its last byte, column 38. Missing fields are named in declared
// order, and the element fault at column 7 wins over the extra element at 14.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeRecord,
    ::testing::Values(
        ReadCase{"zero_size", R"({"width":0,"height":0,"keepAspect":true})", "ok"},
        ReadCase{"largest_width", R"({"width":4294967295,"height":1,"keepAspect":false})", "ok"},
        ReadCase{"width_above_u32", R"({"width":4294967296})",
                 at("invalid value: integer `4294967296`, expected u32", 1, 19)},
        ReadCase{"width_negative", R"({"width":-1})", at("invalid value: integer `-1`, expected u32", 1, 11)},
        ReadCase{"width_smallest_integer", R"({"width":-9223372036854775808})",
                 at("invalid value: integer `-9223372036854775808`, expected u32", 1, 29)},
        ReadCase{"width_below_integers", R"({"width":-9223372036854775809})",
                 at("invalid type: floating point `-9.223372036854776e+18`, expected u32", 1, 29)},
        ReadCase{"width_whole_float", R"({"width":640.0})",
                 at("invalid type: floating point `640.0`, expected u32", 1, 14)},
        ReadCase{"width_exponent", R"({"width":6.4e2})",
                 at("invalid type: floating point `640.0`, expected u32", 1, 14)},
        ReadCase{"width_21_digits", R"({"width":100000000000000000000})",
                 at("invalid type: floating point `1e+20`, expected u32", 1, 30)},
        ReadCase{"width_string", R"({"width":"640"})", at(R"(invalid type: string "640", expected u32)", 1, 14)},
        ReadCase{"width_null", R"({"width":null})", at("invalid type: null, expected u32", 1, 13)},
        ReadCase{"width_missing_value", R"({"width":})", at("expected value", 1, 10)},
        ReadCase{"width_end_of_text", R"({"width":)", at("EOF while parsing a value", 1, 9)},
        ReadCase{"keep_aspect_integer", R"({"width":1,"height":2,"keepAspect":1})",
                 at("invalid type: integer `1`, expected a boolean", 1, 36)},
        ReadCase{"keep_aspect_string", R"({"width":1,"height":2,"keepAspect":"true"})",
                 at(R"(invalid type: string "true", expected a boolean)", 1, 41)},
        ReadCase{"keep_aspect_misspelt", R"({"width":1,"height":2,"keepAspect":tru})", at("expected ident", 1, 39)},
        ReadCase{"keep_aspect_cut", R"({"width":1,"height":2,"keepAspect":fal)", at("EOF while parsing a value", 1, 38)},
        ReadCase{"only_height", R"({"height":1})", at("missing field `width`", 1, 12)},
        ReadCase{"array", "[800,600,true]", "ok"},
        ReadCase{"array_short", "[800,600]", at("invalid length 2, expected struct Resize with 3 elements", 1, 9)},
        ReadCase{"array_long", "[800,600,true,1]", at("trailing characters", 1, 15)},
        ReadCase{"array_trailing_comma", "[800,600,true,]", at("trailing comma", 1, 15)},
        ReadCase{"array_end_of_text", "[800,600,true", at("EOF while parsing a list", 1, 13)},
        ReadCase{"array_element_fault_wins", "[800,-6,true,1]", at("invalid value: integer `-6`, expected u32", 1, 7)},
        ReadCase{"string", R"("big")", at(R"(invalid type: string "big", expected struct Resize)", 1, 5)},
        ReadCase{"null", "null", at("invalid type: null, expected struct Resize", 1, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

class WatermarkRecord : public ::testing::TestWithParam<ReadCase> {};
TEST_P(WatermarkRecord, GivesTheExpectedOutcome) {
  EXPECT_EQ(outcome_text(read_alone(read_watermark, GetParam().text)), GetParam().expected) << GetParam().text;
}

// type is not checked against any list, so "text" with empty strings passes. 1e400 is out of range
// for the number itself, while the opacity test shows 1e39 becoming infinity. A repeated key is
// reported at the end of its second copy, column 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatermarkRecord,
    ::testing::Values(
        ReadCase{"not_image_still_complete", R"({"type":"text","value":"","opacity":0,"position":""})", "ok"},
        ReadCase{"only_type", R"({"type":"x"})", at("missing field `value`", 1, 12)},
        ReadCase{"type_twice", R"({"type":"image","type":"image"})", at("duplicate field `type`", 1, 22)},
        ReadCase{"type_number", R"({"type":5})", at("invalid type: integer `5`, expected a string", 1, 9)},
        ReadCase{"opacity_out_of_range", R"({"type":"x","value":"","opacity":1e400})", at("number out of range", 1, 38)},
        ReadCase{"opacity_string", R"({"type":"x","value":"","opacity":"5"})",
                 at(R"(invalid type: string "5", expected f32)", 1, 36)},
        ReadCase{"array", R"(["image","w.png",0.5,"top-left"])", "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

class RenameRecord : public ::testing::TestWithParam<ReadCase> {};
TEST_P(RenameRecord, GivesTheExpectedOutcome) {
  EXPECT_EQ(outcome_text(read_alone(read_rename, GetParam().text)), GetParam().expected) << GetParam().text;
}

// start is named usize and carries the full 64-bit range, so one above it turns into floating
// point. A key differing only in case, Start, is skipped even with a string value.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameRecord,
    ::testing::Values(
        ReadCase{"start_zero", R"({"prefix":"p","start":0})", "ok"},
        ReadCase{"start_largest", R"({"prefix":"p","start":18446744073709551615})", "ok"},
        ReadCase{"start_above_u64", R"({"prefix":"p","start":18446744073709551616})",
                 at("invalid type: floating point `1.8446744073709552e+19`, expected usize", 1, 42)},
        ReadCase{"start_negative", R"({"prefix":"p","start":-1})", at("invalid value: integer `-1`, expected usize", 1, 24)},
        ReadCase{"start_whole_float", R"({"prefix":"p","start":1.0})",
                 at("invalid type: floating point `1.0`, expected usize", 1, 25)},
        ReadCase{"empty_object", "{}", at("missing field `prefix`", 1, 2)},
        ReadCase{"only_prefix", R"({"prefix":"p"})", at("missing field `start`", 1, 14)},
        ReadCase{"key_differing_in_case", R"({"prefix":"p","start":1,"Start":"x"})", "ok"},
        ReadCase{"empty_array", "[]", at("invalid length 0, expected struct Rename with 2 elements", 1, 2)},
        ReadCase{"number", "5", at("invalid type: integer `5`, expected struct Rename", 1, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StepRecordValues, OpacityRoundsToThirtyTwoBits) {
  struct Case {
    std::string_view number;
    float expected;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // 16777217 is 2^24 + 1, which a float's 24-bit significand cannot hold, so it rounds to
  // 16777216. 1e39 lies beyond the largest finite float, 3.4028235e38, and becomes infinity with
  // its sign. 0.1 must equal the literal 0.1f, the float nearest to it.
  for (const Case& c : {Case{"1", 1.0f}, Case{"0.5", 0.5f}, Case{"5e-1", 0.5f}, Case{"-2", -2.0f},
                        Case{"1e39", infinity}, Case{"-1e39", -infinity}, Case{"3.4028235e38", 3.4028235e38f},
                        Case{"16777217", 16777216.0f}, Case{"0.1", 0.1f}}) {
    std::string text = R"({"type":"x","value":"","opacity":)" + std::string(c.number) + R"(,"position":""})";
    auto watermark = read_alone(read_watermark, text);
    ASSERT_TRUE(watermark) << text << ": " << watermark.error().to_text();
    EXPECT_EQ(watermark->opacity, c.expected) << c.number;
  }
  // Values too small even for a float become zero with their sign kept. Since -0.0f equals 0.0f
  // under ==, signbit is what tells the two apart.
  for (std::string_view tiny : {"1e-400", "-1e-400"}) {
    std::string text = R"({"type":"x","value":"","opacity":)" + std::string(tiny) + R"(,"position":""})";
    auto watermark = read_alone(read_watermark, text);
    ASSERT_TRUE(watermark) << text;
    EXPECT_EQ(watermark->opacity, 0.0f);
    EXPECT_EQ(std::signbit(watermark->opacity), tiny.front() == '-') << tiny;
  }
}

TEST(StepRecordValues, FieldsHoldWhatWasWritten) {
  // Keys may come in any order, and the width here is the largest u32.
  auto resize = read_alone(read_resize, R"({"keepAspect":true,"height":600,"width":4294967295})");
  ASSERT_TRUE(resize);
  EXPECT_EQ(resize->width, 4294967295u);
  EXPECT_EQ(resize->height, 600u);
  EXPECT_TRUE(resize->keep_aspect);

  auto watermark = read_alone(read_watermark, R"(["Image","w\"1\".png",-0.5,"top-left\u0000"])");
  ASSERT_TRUE(watermark);
  EXPECT_EQ(watermark->type, "Image");
  EXPECT_EQ(watermark->value, "w\"1\".png");
  EXPECT_EQ(watermark->opacity, -0.5f);
  EXPECT_EQ(watermark->position, std::string("top-left\0", 9));

  // Leading, trailing and inner spaces of the prefix are all kept.
  auto rename = read_alone(read_rename, R"({"start":12,"prefix":"  Ferien 2024 "})");
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->prefix, "  Ferien 2024 ");
  EXPECT_EQ(rename->start, 12u);
}

TEST(StepRecordValues, ReaderStandsBehindTheRecord) {
  // The reader skips the two leading spaces, reads the ten bytes of the array and stops right
  // after its closing bracket, at offset 12. The spaces and comma behind it stay unread.
  JsonReader reader(R"(  [1,2,true]  ,)");
  ASSERT_TRUE(read_resize(reader));
  EXPECT_EQ(reader.offset(), 12u);
}

// Inside a whole request the step values start at column 60 (resize, rename) or 63 (watermark).
TEST(StepRecordsInRequest, WrongValuesNameTheRecord) {
  // The fixed part ends at column 50, so each entry's key starts at 51. "resize" or "rename" with
  // its colon ends at 59, and "watermark" with its colon ends at 62.
  auto request_with = [](std::string_view entry) {
    return std::string(R"({"files":[],"options":{"quality":1,"format":"png",)") + std::string(entry) + "}}";
  };
  // The string "big" spans 60 to 64 and is reported at its closing quote, naming the record Resize
  // as in the standalone rows.
  EXPECT_EQ(outcome_text(read_request(request_with(R"("resize":"big")"))),
            at(R"(invalid type: string "big", expected struct Resize)", 1, 64));
  EXPECT_EQ(outcome_text(read_request(request_with(R"("rename":5)"))),
            at("invalid type: integer `5`, expected struct Rename", 1, 60));
  // nil fails at the i, column 64. nul fails at the closing brace, column 66, where the final l of
  // null was due.
  EXPECT_EQ(outcome_text(read_request(request_with(R"("watermark":nil)"))), at("expected ident", 1, 64));
  EXPECT_EQ(outcome_text(read_request(request_with(R"("watermark":nul)"))), at("expected ident", 1, 66));
  // A value cut off by the end of text is reported at the last byte present: nu ends at 61, and a
  // bare colon at 59.
  EXPECT_EQ(outcome_text(read_request(R"({"files":[],"options":{"quality":1,"format":"png","resize":nu)")),
            at("EOF while parsing a value", 1, 61));
  EXPECT_EQ(outcome_text(read_request(R"({"files":[],"options":{"quality":1,"format":"png","resize":)")),
            at("EOF while parsing a value", 1, 59));
  // The missing start is reported at the Rename record's own closing brace, column 73, not at the
  // end of the request.
  EXPECT_EQ(outcome_text(read_request(request_with(R"("rename":{"prefix":"p"})"))),
            at("missing field `start`", 1, 73));
}

}  // namespace
}  // namespace vantel::request
