/*
 * Shows a path's native bytes as UTF-8 text, each ill-formed run replaced by U+FFFD.
 */
#include "text/path_text.h"

#include "text/utf8.h"

namespace vantel::text {

std::string path_to_text_lossy(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace vantel::text
