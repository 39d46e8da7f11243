/*
 * These tests check how an EngineError renders itself. The short form is the top message alone.
 * The long form adds a "Caused by:" section whose causes are indented by four spaces and numbered
 * when there are several. It may end with a stack-trace section, which the helper
 * long_form_before_trace cuts off so the assertions hold whatever the environment says about
 * traces. A table pairs each named constructor with its text and checks that it satisfies its own
 * is_* predicate and no other.
 */
#include "pipeline/engine_error.h"

#include <gtest/gtest.h>

namespace vantel::pipeline {
namespace {

// The long form up to its stack-trace section, so these tests hold whatever the environment of
// the test run says about traces (the settings themselves are tested in separate processes).
std::string long_form_before_trace(const EngineError& error) {
  std::string text = error.long_form();
  if (error.stack_trace()) {
    // rfind finds the last heading, and the trace section always comes last, so a cause text that
    // happened to contain the same heading would not cut the form too early.
    auto trace = text.rfind("\n\nStack backtrace:\n");
    EXPECT_NE(trace, std::string::npos);
    // Truncating at the match drops the blank line and the heading as well, so the result ends
    // with the last cause line.
    text.resize(trace);
  }
  return text;
}

TEST(EngineError, WithoutCauseBothFormsAreTheMessage) {
  auto error = error_from_message("engine.invalid_request");
  EXPECT_EQ(error.short_form(), "engine.invalid_request");
  EXPECT_EQ(long_form_before_trace(error), "engine.invalid_request");
  EXPECT_TRUE(error.causes().empty());
}

// Each code's constructor gives the exact text that callers read, and only its own predicate
// holds; a free text that is no code satisfies none.
TEST(EngineError, NamedCodesHaveTheirTextsAndOnlyTheirOwnPredicate) {
  // One row per error: the text that short_form must give, and the expected value of each of the
  // four predicates.
  struct Case {
    EngineError error;
    std::string text;
    bool invalid_request, failed, unreadable_image, unwritable_output;
  };
  const Case cases[] = {
      {EngineError::invalid_request(), "engine.invalid_request", true, false, false, false},
      {EngineError::failed(), "engine.failed", false, true, false, false},
      {EngineError::unreadable_image(), "image.unreadable", false, false, true, false},
      {EngineError::unwritable_output(), "output.unwritable", false, false, false, true},
      {error_from_message("stream did not contain valid UTF-8"), "stream did not contain valid UTF-8", false, false,
       false, false},
  };
  for (const Case& c : cases) {
    // Failures inside the loop are labelled with the row's text, so a failing row can be told
    // apart from the others.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.short_form(), c.text);
    EXPECT_TRUE(c.error.causes().empty());
    EXPECT_EQ(c.error.is_invalid_request(), c.invalid_request);
    EXPECT_EQ(c.error.is_failed(), c.failed);
    EXPECT_EQ(c.error.is_unreadable_image(), c.unreadable_image);
    EXPECT_EQ(c.error.is_unwritable_output(), c.unwritable_output);
  }
  // Passing a text to failed() attaches it as the single cause, so the long form lists it
  // unnumbered under the fixed code text.
  const EngineError unread = EngineError::failed("EOF while parsing a value at line 1 column 0");
  EXPECT_TRUE(unread.is_failed());
  EXPECT_EQ(long_form_before_trace(unread), "engine.failed\n\nCaused by:\n    EOF while parsing a value at line 1 column 0");
}

TEST(EngineError, OneCauseIsIndentedByFourSpacesOnEveryLine) {
  struct Case {
    std::string cause;
    std::string long_form;
  };
  // Every line feed in the cause is followed by four spaces. That includes a leading one and a
  // trailing one, so a cause ending in a line feed leaves four trailing spaces.
  const Case cases[] = {
      {"EOF while parsing a value at line 1 column 0",
       "engine.failed\n\nCaused by:\n    EOF while parsing a value at line 1 column 0"},
      {"unknown variant `gif\n`, expected one of `jpg`, `png`, `webp` at line 2 column 3",
       "engine.failed\n\nCaused by:\n    unknown variant `gif\n    `, expected one of `jpg`, `png`, "
       "`webp` at line 2 column 3"},
      {"\nstarts and ends with a line feed\n",
       "engine.failed\n\nCaused by:\n    \n    starts and ends with a line feed\n    "},
  };
  for (const auto& c : cases) {
    auto error = error_with_context("engine.failed", c.cause);
    EXPECT_EQ(error.short_form(), "engine.failed");
    EXPECT_EQ(long_form_before_trace(error), c.long_form);
  }
}

TEST(EngineError, AChainOfCausesIsNumberedAndAlignedUnderTheText) {
  // causes() walks outward from the nearest cause: the middle message, then the root message, then
  // the root's own cause text.
  auto root = error_with_context("disk gone", "controller said\nno");
  auto middle = error_with_context("cannot read", root);
  auto top = error_with_context("engine.failed", middle);
  EXPECT_EQ(top.causes(), (std::vector<std::string>{"cannot read", "disk gone", "controller said\nno"}));
  EXPECT_EQ(top.short_form(), "engine.failed");
  // With several causes each gets "N: " after the indent, and continuation lines are indented by
  // seven spaces (four plus the three of "2: ") so they sit under the cause's text.
  EXPECT_EQ(long_form_before_trace(top),
            "engine.failed\n\nCaused by:\n"
            "    0: cannot read\n"
            "    1: disk gone\n"
            "    2: controller said\n"
            "       no");
}

}  // namespace
}  // namespace vantel::pipeline
