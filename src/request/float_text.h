// The text of a 64-bit float as the reader's messages show it.
#pragma once

#include <string>

namespace vantel::request {

// The shortest digits that read back to `value`. Magnitudes from 1e-5 up to but excluding 1e16 in
// plain decimal, whole values with ".0" (100.0, 0.00001, -0.0); all others as a first digit, the
// further digits after a point when there are any, "e", the exponent's sign and digits
// (1e+16, 1e-6, 1.8446744073709552e+19). Infinities and NaN give "inf", "-inf" and "NaN".
std::string float_text(double value);

}  // namespace vantel::request
