// Standard error, where reports go that are not event lines.
#pragma once

#include <string_view>

namespace vantel::system {

// Writes `text` to standard error, completing short writes; a failure is ignored, since there is
// nowhere left to report it.
void write_standard_error(std::string_view text);

}  // namespace vantel::system
