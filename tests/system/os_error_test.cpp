/*
 * Checks that an OsError's text is the system's message for its errno followed by the number in
 * parentheses, for four common values.
 */
#include "system/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantel::system {
namespace {

TEST(OsError, ReadsAsTheSystemMessageAndTheNumber) {
  EXPECT_EQ(OsError{EISDIR}.text(), "Is a directory (os error 21)");
  EXPECT_EQ(OsError{ENOENT}.text(), "No such file or directory (os error 2)");
  EXPECT_EQ(OsError{EACCES}.text(), "Permission denied (os error 13)");
  EXPECT_EQ(OsError{EPIPE}.text(), "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace vantel::system
