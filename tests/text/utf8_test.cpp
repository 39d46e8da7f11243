#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel::text {
namespace {

TEST(Utf8Validity, AcceptsWellFormedTextOnly) {
  struct Case { std::string bytes; bool valid; };
  const Case cases[] = {
      {"", true},
      {"plain ascii {\"files\":[]}", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},   // 2-, 3- and 4-byte characters
      {"\xEF\xBB\xBF{}", true},                              // a byte order mark is text too
      {"\xF4\x8F\xBF\xBF", true},                             // U+10FFFF
      {"\xC3", false},                                        // cut short at the end
      {"\xE2\x82", false},
      {"a\x80z", false},                                      // stray continuation byte
      {"\xC0\xAF", false}, {"\xE0\x80\xAF", false},           // overlong forms
      {"\xED\xA0\x80", false},                                // a surrogate
      {"\xF4\x90\x80\x80", false},                            // above U+10FFFF
      {"\xFF", false}, {"\xC3\x28", false},
      {std::string("nul\0inside", 10), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace vantel::text
