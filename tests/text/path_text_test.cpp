/*
 * Checks that a path converts to UTF-8 text with an invalid byte replaced by U+FFFD and valid
 * sequences kept.
 */
#include "text/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantel::text {
namespace {

#define R "\xEF\xBF\xBD"  // U+FFFD in UTF-8

TEST(PathTextLossy, ConvertsTheWholeNativePath) {
  EXPECT_EQ(path_to_text_lossy(std::filesystem::path("in/\xFF" "dir/caf\xC3\xA9.png")),
            "in/" R "dir/caf\xC3\xA9.png");
}

#undef R

}  // namespace
}  // namespace vantel::text
