#include "text/path_component.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace vantel::text {
namespace {

TEST(LastPathComponent, SkipsEmptyAndDotComponentsAndHasNoneForDotDot) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> last;
  };
  const Case cases[] = {
      {"photo.png", "photo.png"},
      {"/srv/in/photo.png", "photo.png"},
      {"a/b.png/", "b.png"},
      {"a//b.png//.//", "b.png"},  // "." components between slashes name nothing
      {"a/./.", "a"},
      {"./c.gif", "c.gif"},
      {"../x", "x"},
      {"a/../b", "b"},         // components are read as typed, not resolved
      {"...", "..."},          // only "." and ".." are special
      {".hidden/", ".hidden"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//./", std::nullopt},
      {".", std::nullopt},
      {"./.", std::nullopt},
      {"..", std::nullopt},
      {"a/..", std::nullopt},
      {"a/../", std::nullopt},
      {"a/../.", std::nullopt},  // ".." is the last component that names anything
  };
  for (const auto& [path, last] : cases) {
    const std::optional<std::string_view> found = last_path_component(path);
    EXPECT_EQ(found, last) << "path: '" << path << "'";
    // Callers keep the view, so it must lie inside the argument's bytes.
    if (found) {
      EXPECT_GE(found->data(), path.data()) << path;
      EXPECT_LE(found->data() + found->size(), path.data() + path.size()) << path;
    }
  }
}

}  // namespace
}  // namespace vantel::text
