#include "system/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::system {
namespace {

constexpr const char* NAME = "VANTEL_ENVIRONMENT_TEST_SETTING";

TEST(EnvironmentVariable, TellsUnsetFromEmptyAndReturnsTheWholeValue) {
  ASSERT_EQ(unsetenv(NAME), 0);
  EXPECT_EQ(environment_variable(NAME), std::nullopt);

  for (const std::string value : {"", "0", "a=b c", "\xff\xfe"}) {
    ASSERT_EQ(setenv(NAME, value.c_str(), 1), 0);
    EXPECT_EQ(environment_variable(NAME), value) << value;
  }

  // The value is a copy: a later change of the environment leaves it as it was read.
  const std::optional<std::string> read = environment_variable(NAME);
  ASSERT_EQ(setenv(NAME, "changed", 1), 0);
  EXPECT_EQ(read, "\xff\xfe");
  ASSERT_EQ(unsetenv(NAME), 0);
}

TEST(EnvironmentVariable, ReadsOnlyTheViewedName) {
  ASSERT_EQ(setenv(NAME, "short", 1), 0);
  const std::string longer = std::string(NAME) + "_LONGER";
  ASSERT_EQ(setenv(longer.c_str(), "long", 1), 0);
  // A view into the longer name is not terminated where it ends.
  EXPECT_EQ(environment_variable(std::string_view(longer).substr(0, std::string_view(NAME).size())), "short");
  EXPECT_EQ(environment_variable(longer), "long");
  ASSERT_EQ(unsetenv(NAME), 0);
  ASSERT_EQ(unsetenv(longer.c_str()), 0);
}

}  // namespace
}  // namespace vantel::system
