// The stack-trace settings as a run sees them: each case is a fresh process with its own
// environment.
#include <gtest/gtest.h>

#include "support/program_run.h"

namespace vantel::pipeline {
namespace {

using vantel::testing::run_program;
using vantel::testing::StandardOutput;
using vantel::testing::test_program_path;

// The helper program prints long forms, and each one must be followed by END, which long_forms
// splits on.
const std::string PRINT_ENGINE_ERROR = test_program_path("print_engine_error");
const std::string LONG_FORM_WITHOUT_TRACE =
    "engine.failed\n\nCaused by:\n    EOF while parsing a value at line 1 column 0";
const std::string END = "\n--- end ---\n";

// Checks one printed long form: its text before the trace, and whether a trace section follows.
void expect_long_form(std::string_view printed, bool with_trace) {
  // The printed text must begin with exactly the trace-free long form; any difference stops this
  // helper only, not the calling test.
  ASSERT_TRUE(printed.starts_with(LONG_FORM_WITHOUT_TRACE)) << printed;
  std::string_view rest = printed.substr(LONG_FORM_WITHOUT_TRACE.size());
  if (!with_trace) {
    EXPECT_EQ(rest, "");
    return;
  }
  // A trace must follow directly after the last cause line, and its first frame must be numbered
  // 0.
  ASSERT_TRUE(rest.starts_with("\n\nStack backtrace:\n   0: ")) << rest;
  // The trace starts inside the constructor and reaches the program's main.
  EXPECT_NE(rest.find("error_with_context"), std::string_view::npos) << rest;
  EXPECT_NE(rest.find(": main+"), std::string_view::npos) << rest;
  // The back() call is safe to make here because the starts_with check above guarantees that rest
  // is not empty. The trace must end on a non-space character.
  EXPECT_FALSE(std::isspace(static_cast<unsigned char>(rest.back()))) << "trailing white space kept";
}

std::vector<std::string_view> long_forms(const std::string& output) {
  std::vector<std::string_view> forms;
  std::string_view rest = output;
  // Each piece between END markers is one long form. The views point into output, so output must
  // outlive the returned vector.
  for (auto end = rest.find(END); end != std::string_view::npos; end = rest.find(END)) {
    forms.push_back(rest.substr(0, end));
    rest.remove_prefix(end + END.size());
  }
  // Text after the last marker means a form was printed without its terminator, and the test
  // fails.
  EXPECT_EQ(rest, "");
  return forms;
}

TEST(EngineErrorTrace, TheTwoSettingsDecideWhetherATraceIsCaptured) {
  struct Case {
    std::vector<std::string> environment;
    bool with_trace;
  };
  const Case cases[] = {
      {{}, false},
      {{"VANTEL_LIB_BACKTRACE=1"}, true},
      {{"VANTEL_LIB_BACKTRACE=0"}, false},
      {{"VANTEL_BACKTRACE=1"}, true},
      {{"VANTEL_BACKTRACE=0"}, false},
      {{"VANTEL_LIB_BACKTRACE=0", "VANTEL_BACKTRACE=1"}, false},
      {{"VANTEL_LIB_BACKTRACE=1", "VANTEL_BACKTRACE=0"}, true},
  };
  for (const auto& c : cases) {
    // Rows are labelled by their first variable only, which is enough to tell every row apart.
    SCOPED_TRACE(c.environment.empty() ? "no settings" : c.environment.front());
    auto run = run_program(PRINT_ENGINE_ERROR, {}, StandardOutput::captured, c.environment);
    // On a non-zero exit, the child's standard error is shown to explain the failure.
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    auto forms = long_forms(run.standard_output);
    ASSERT_EQ(forms.size(), 1u);
    expect_long_form(forms[0], c.with_trace);
  }
}

TEST(EngineErrorTrace, TheDecisionOfTheFirstCaptureHoldsForTheRun) {
  for (bool initially_on : {false, true}) {
    std::vector<std::string> environment;
    if (initially_on) environment.push_back("VANTEL_BACKTRACE=1");
    // Under the "flip" argument the program prints two long forms, and both must follow the
    // setting that held at the start. The decision of the first capture therefore sticks, whatever
    // happens between the two.
    auto run = run_program(PRINT_ENGINE_ERROR, {"flip"}, StandardOutput::captured, environment);
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    auto forms = long_forms(run.standard_output);
    ASSERT_EQ(forms.size(), 2u);
    expect_long_form(forms[0], initially_on);
    expect_long_form(forms[1], initially_on);
  }
}

}  // namespace
}  // namespace vantel::pipeline
