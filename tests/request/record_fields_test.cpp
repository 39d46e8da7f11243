// Every key of every record lands in its own member, in both forms: a key paired with a neighbour's
// member, or two entries of a field table in the wrong order, changes one of these requests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "request/request_reader.h"

namespace vantel::request {
namespace {

// object writes each member under its key; array writes the values alone, so only their position
// tells the reader which member each value belongs to.
enum class Form { object, array };

// One field given a value unlike the base request's and unlike its neighbours' of the same type.
struct FieldCase {
  std::string_view record;
  std::string_view key;
  std::string value;               // JSON text
  void (*expect)(Request& base);  // what that value makes of the base request
};

// gtest calls these PrintTo overloads to show a failing parameter as record.key and its form
// instead of as raw bytes.
void PrintTo(const FieldCase& field_case, std::ostream* out) { *out << field_case.record << '.' << field_case.key; }
void PrintTo(Form form, std::ostream* out) { *out << (form == Form::object ? "object" : "array"); }

using Fields = std::vector<std::pair<std::string_view, std::string>>;

// The opening bracket is the only character before the first entry, so a size above 1 means an
// entry is already written and a comma goes first. For example, {{"a","1"},{"b","2"}} renders as
// {"a":1,"b":2} or [1,2], and an empty list renders as {} or [].
std::string render(Form form, const Fields& fields) {
  std::string text(1, form == Form::object ? '{' : '[');
  for (const auto& [key, value] : fields) {
    if (text.size() > 1) text += ',';
    if (form == Form::object) text += '"' + std::string(key) + "\":";
    text += value;
  }
  return text + (form == Form::object ? '}' : ']');
}

// The base request, every field given, with the case's field replaced; in declared order, so the
// array form places each value where the record declares its member.
std::string request_text(Form form, const FieldCase& field_case) {
  // Only the one entry whose record and key both match the case takes the case's value, so exactly
  // one place in the request text differs from the base.
  auto value = [&](std::string_view record, std::string_view key, std::string_view base) {
    return record == field_case.record && key == field_case.key ? field_case.value : std::string(base);
  };
  // Inner records are rendered first and passed in as the base values of the options entries. A
  // case on Options.resize therefore replaces that whole nested text, while a case on Resize.width
  // changes one number inside it.
  const std::string resize = render(form, {{"width", value("Resize", "width", "11")},
                                           {"height", value("Resize", "height", "12")},
                                           {"keepAspect", value("Resize", "keepAspect", "false")}});
  const std::string watermark = render(form, {{"type", value("Watermark", "type", R"("image")")},
                                              {"value", value("Watermark", "value", R"("base.png")")},
                                              {"opacity", value("Watermark", "opacity", "0.5")},
                                              {"position", value("Watermark", "position", R"("center")")}});
  const std::string rename = render(form, {{"prefix", value("Rename", "prefix", R"("base")")},
                                           {"start", value("Rename", "start", "100")}});
  const std::string options = render(form, {{"quality", value("Options", "quality", "50")},
                                            {"format", value("Options", "format", R"("png")")},
                                            {"resize", value("Options", "resize", resize)},
                                            {"watermark", value("Options", "watermark", watermark)},
                                            {"rename", value("Options", "rename", rename)}});
  return render(form, {{"files", value("Request", "files", R"(["base.png"])")},
                       {"options", value("Request", "options", options)}});
}

// What the base request reads into.
Request base_request() {
  // These values mirror the base literals in request_text one for one; changing one side without
  // the other makes every case fail.
  Request request;
  request.files = {"base.png"};
  request.options.quality = 50;
  request.options.format = OutputFormat::png;
  request.options.resize = Resize{11, 12, false};
  request.options.watermark = Watermark{"image", "base.png", 0.5f, "center"};
  request.options.rename = Rename{"base", 100};
  return request;
}

// Values sit at edges the members must carry: 4000000000 needs more than 31 bits, and the
// Rename.start value is the largest 64-bit unsigned integer. The Request.options row supplies
// object text even in the array form. Because it omits the three steps, the expected options have
// all three empty.
const std::vector<FieldCase> FIELD_CASES = {
    {"Request", "files", R"(["own.png","b"])", [](Request& r) { r.files = {"own.png", "b"}; }},
    {"Request", "options", R"({"quality":7,"format":"jpg"})",
     [](Request& r) { r.options = Options{7, OutputFormat::jpg, {}, {}, {}}; }},
    {"Options", "quality", "201", [](Request& r) { r.options.quality = 201; }},
    {"Options", "format", R"("webp")", [](Request& r) { r.options.format = OutputFormat::webp; }},
    {"Options", "resize", "null", [](Request& r) { r.options.resize.reset(); }},
    {"Options", "watermark", "null", [](Request& r) { r.options.watermark.reset(); }},
    {"Options", "rename", "null", [](Request& r) { r.options.rename.reset(); }},
    {"Resize", "width", "4000000000", [](Request& r) { r.options.resize->width = 4000000000; }},
    {"Resize", "height", "3", [](Request& r) { r.options.resize->height = 3; }},
    {"Resize", "keepAspect", "true", [](Request& r) { r.options.resize->keep_aspect = true; }},
    {"Watermark", "type", R"("tiled")", [](Request& r) { r.options.watermark->type = "tiled"; }},
    {"Watermark", "value", R"("mark.png")", [](Request& r) { r.options.watermark->value = "mark.png"; }},
    {"Watermark", "opacity", "0.125", [](Request& r) { r.options.watermark->opacity = 0.125f; }},
    {"Watermark", "position", R"("top-left")", [](Request& r) { r.options.watermark->position = "top-left"; }},
    {"Rename", "prefix", R"("trip")", [](Request& r) { r.options.rename->prefix = "trip"; }},
    {"Rename", "start", "18446744073709551615", [](Request& r) { r.options.rename->start = 18446744073709551615u; }},
};

class KeyOfRecord : public ::testing::TestWithParam<std::tuple<FieldCase, Form>> {};

TEST_P(KeyOfRecord, ValueLandsInItsOwnMember) {
  const auto& [field_case, form] = GetParam();
  const std::string text = request_text(form, field_case);
  auto request = read_request(text);
  ASSERT_TRUE(request) << text << ": " << request.error().to_text();
  Request expected = base_request();
  field_case.expect(expected);
  // A case equal to the base would pass even if its key were read into no member at all, so such a
  // row is rejected before the real check.
  ASSERT_FALSE(expected == base_request()) << "the case's value is the base value, so it shows nothing";
  // The whole request is compared, so a value read into a neighbour's member shows up twice: as a
  // wrong neighbour and as an unchanged own member.
  EXPECT_TRUE(*request == expected) << text;
}

// Sixteen field cases times two forms give thirty-two tests.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, KeyOfRecord, ::testing::Combine(::testing::ValuesIn(FIELD_CASES), ::testing::Values(Form::object, Form::array)),
    [](const auto& info) {
      // Names such as Resize_keepAspect_array stay within the letters, digits and underscores
      // gtest accepts, because every record and key here is one such word.
      const FieldCase& field_case = std::get<0>(info.param);
      return std::string(field_case.record) + "_" + std::string(field_case.key) +
             (std::get<1>(info.param) == Form::object ? "_object" : "_array");
    });

}  // namespace
}  // namespace vantel::request
