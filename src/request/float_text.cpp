#include "request/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vantel::request {

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // The scientific form tells the decimal exponent of the shortest digits, which decides the layout
  // (comparing the value itself with 1e-5 would disagree for doubles that print as 1e-5).
  char scientific[64];
  auto end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
  std::string_view text(scientific, static_cast<std::size_t>(end - scientific));
  std::size_t mark = text.find('e');
  int exponent = std::atoi(std::string(text.substr(mark + 1)).c_str());

  if (exponent >= -5 && exponent < 16) {
    char fixed[64];
    auto fixed_end = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed).ptr;
    std::string result(fixed, fixed_end);
    if (result.find('.') == std::string::npos) result += ".0";
    return result;
  }

  // to_chars pads the exponent to two digits ("1e-06"); the message form has no padding.
  std::string result(text.substr(0, mark + 2));  // digits, "e" and the sign
  std::string_view digits = text.substr(mark + 2);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  result += digits;
  return result;
}

}  // namespace vantel::request
