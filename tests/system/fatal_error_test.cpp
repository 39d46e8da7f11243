/*
 * Checks the fatal-error report text, which names the thread that raised the error. It also checks
 * that run_reporting_fatal_errors passes a body's status through unchanged. When an exception
 * escapes the body, it prints that report to standard error and returns 101.
 */
#include "system/fatal_error.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace vantel::system {
namespace {

TEST(FatalError, ReportNamesTheThreadThatRaisedIt) {
  FatalError on_main("failed printing to stdout: Broken pipe (os error 32)");
  EXPECT_EQ(fatal_error_report(on_main),
            "fatal error in thread 'main': failed printing to stdout: Broken pipe (os error 32)\n");

  std::string unnamed_report;
  std::string named_report;
  // Each thread is joined before the checks, so its report string is written before it is read.
  std::thread([&] { unnamed_report = fatal_error_report(FatalError("boom")); }).join();
  std::thread([&] {
    // A name set through pthreads is the one the report shows.
    pthread_setname_np(pthread_self(), "pool-3");
    named_report = fatal_error_report(FatalError("boom"));
  }).join();
  EXPECT_EQ(unnamed_report, "fatal error in thread 'worker': boom\n");
  EXPECT_EQ(named_report, "fatal error in thread 'pool-3': boom\n");
}

TEST(RunReportingFatalErrors, PassesTheBodysStatusThrough) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_reporting_fatal_errors([] { return 0; }), 0);
  EXPECT_EQ(run_reporting_fatal_errors([] { return 1; }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(RunReportingFatalErrors, ReportsAnEscapingErrorAndReturns101) {
  ::testing::internal::CaptureStderr();
  int status = run_reporting_fatal_errors([]() -> int { throw FatalError("codec failed: x"); });
  EXPECT_EQ(status, 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "fatal error in thread 'main': codec failed: x\n");

  ::testing::internal::CaptureStderr();
  // Not only FatalError: a standard exception that escapes the body gets the same report, with its
  // what() text.
  status = run_reporting_fatal_errors([]() -> int { throw std::length_error("too long"); });
  EXPECT_EQ(status, FATAL_ERROR_EXIT_STATUS);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "fatal error in thread 'main': too long\n");
}

}  // namespace
}  // namespace vantel::system
