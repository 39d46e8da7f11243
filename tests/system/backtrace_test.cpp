#include "system/backtrace.h"

#include <gtest/gtest.h>

namespace vantel::system {

// Outside the anonymous namespace: only exported functions have names in a trace.
[[gnu::noinline]] std::string trace_from_here() { return stack_trace_text(); }

namespace {

TEST(BacktracesEnabled, TheErrorSettingDecidesWhenPresentElseTheGeneralOne) {
  using Setting = std::optional<std::string_view>;
  struct Case {
    Setting error_setting;
    Setting general_setting;
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {"1", std::nullopt, true},
      {"0", std::nullopt, false},
      {std::nullopt, "1", true},
      {std::nullopt, "full", true},
      {std::nullopt, "0", false},
      {"0", "1", false},  // the error setting wins even when it disables
      {"1", "0", true},
      {"", std::nullopt, true},  // anything but "0" enables, even an empty value
      {std::nullopt, "00", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backtraces_enabled(c.error_setting, c.general_setting), c.enabled)
        << c.error_setting.value_or("<absent>") << " / " << c.general_setting.value_or("<absent>");
  }
}

TEST(StackTraceText, NumbersTheFramesOfTheCallingThread) {
  std::string trace = trace_from_here();
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(trace.starts_with("   0: ")) << trace.substr(0, 80);
  EXPECT_NE(trace.find("\n   1: "), std::string::npos);
  EXPECT_NE(trace.find("trace_from_here"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("stack_trace_text"), std::string::npos) << "its own frame is left out";
}

}  // namespace
}  // namespace vantel::system
