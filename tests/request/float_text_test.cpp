/*
 * Checks float_text around its switch between plain decimals and exponent form. In these cases,
 * values from 1e-5 to 1e15 print plainly with at least one fractional digit. Smaller or larger
 * values use exponent form. Each value uses the shortest digits that round-trip.
 */
#include "request/float_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantel::request {
namespace {

TEST(FloatText, PlainDecimalInsideTheMiddleRangeExponentOutside) {
  struct Case {
    double value;
    std::string_view text;
  };
  for (const Case& c : {
           // 9007199254740993.0 is 2^53 + 1, which a double cannot hold; the literal rounds to
           // 2^53, hence the expected text ends in 992.
           Case{1.5, "1.5"}, Case{100.0, "100.0"}, Case{80.0, "80.0"}, Case{0.0, "0.0"}, Case{-0.0, "-0.0"},
           Case{0.00001, "0.00001"}, Case{0.000015, "0.000015"}, Case{1e-6, "1e-6"}, Case{-2.5e-7, "-2.5e-7"},
           Case{1e15, "1000000000000000.0"}, Case{9007199254740993.0, "9007199254740992.0"}, Case{1e16, "1e+16"},
           Case{1e20, "1e+20"}, Case{18446744073709551616.0, "1.8446744073709552e+19"},
           Case{0.1 + 0.2, "0.30000000000000004"}, Case{-123456.789, "-123456.789"},
           Case{5e-324, "5e-324"}, Case{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
           Case{1e100, "1e+100"},
       }) {
    EXPECT_EQ(float_text(c.value), c.text);
  }
}

}  // namespace
}  // namespace vantel::request
