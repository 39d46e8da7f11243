#include "request/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantel::request {
namespace {

std::string as_json_string(std::string_view text) {
  std::string out;
  json_write_string(out, text);
  return out;
}

TEST(JsonWriteString, EscapesExactlyTheBytesOfTheTable) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\x01\x0b\x0e\x1b\x1f", R"("\u0001\u000b\u000e\u001b\u001f")"},
      {"/", R"("/")"},
      {"\x7f", "\"\x7f\""},
      {" ~", R"(" ~")"},
      // runs between escapes are copied whole, at the start, the middle and the end
      {"ab\"cd\\ef\ngh", R"("ab\"cd\\ef\ngh")"},
  };
  for (const auto& c : cases) EXPECT_EQ(as_json_string(c.input), c.expected) << c.expected;
}

TEST(JsonWriteString, KeepsBytesBeyondAsciiAsTheyAre) {
  // é, the replacement character, an emoji, and a lone byte that is not UTF-8 at all
  std::string text = "caf\xc3\xa9 \xef\xbf\xbd \xf0\x9f\x98\x80 \xff";
  EXPECT_EQ(as_json_string(text), "\"" + text + "\"");
}

TEST(JsonWriteFields, WriteCommasKeysAndNulls) {
  std::string out = "{";
  json_write_string_field(out, "type", "complete");
  json_write_optional_u64_field(out, "zero", 0);
  json_write_optional_u64_field(out, "max", std::numeric_limits<std::uint64_t>::max());
  json_write_optional_u64_field(out, "absent", std::nullopt);
  json_write_optional_string_field(out, "text", "a\"b");
  json_write_optional_string_field(out, "none", std::nullopt);
  json_write_end_object(out);
  EXPECT_EQ(out,
            R"({"type":"complete","zero":0,"max":18446744073709551615,"absent":null,)"
            R"("text":"a\"b","none":null})");
}

}  // namespace
}  // namespace vantel::request
