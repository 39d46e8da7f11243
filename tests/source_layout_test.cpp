// The folders under src/ are layers: a file may include its own folder and the folders below it,
// never one above it or beside it, and no two modules include each other. This test reads the
// include lines of the real tree so that the rule holds as code moves.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantel {
namespace {

namespace fs = std::filesystem;

// Layer rank of each top folder; a folder may include only folders of a lower rank. Folders of
// equal rank (cli and image, text and system) stay out of each other.
const std::map<std::string, int> LAYER_RANK = {
    {"app", 5}, {"pipeline", 4}, {"request", 3}, {"cli", 2}, {"image", 2}, {"text", 1}, {"system", 1},
};

struct Include {
  std::string from;  // path under src/ of the including file
  std::string to;    // the quoted include, a path under src/
};

std::string top_folder(const std::string& path) { return path.substr(0, path.find('/')); }

// A header and its source are one module: "image/picture" for image/picture.h and .cpp.
std::string module_of(const std::string& path) { return fs::path(path).replace_extension().string(); }

// The path of a quoted include on `line` (blanks allowed around the `#`), or nothing for any
// other line.
std::optional<std::string> quoted_include(std::string_view line) {
  const auto skip_blanks = [&line] {
    std::size_t blanks = 0;
    while (blanks < line.size() && std::isspace(static_cast<unsigned char>(line[blanks]))) ++blanks;
    line.remove_prefix(blanks);
    return blanks;
  };
  skip_blanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(std::string_view("include").size());
  if (skip_blanks() == 0 || !line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  const std::size_t end = line.find('"');
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(0, end));
}

std::vector<Include> read_includes(const fs::path& src) {
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string from = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (auto to = quoted_include(line)) includes.push_back({from, *to});
    }
  }
  return includes;
}

// The layering violation of one include, or nothing when it is allowed.
std::optional<std::string> violation(const Include& include) {
  const std::string from = top_folder(include.from), to = top_folder(include.to);
  if (!LAYER_RANK.contains(from)) return "file outside the known folders: " + include.from;
  if (!LAYER_RANK.contains(to)) return include.from + " includes \"" + include.to + "\" outside the known folders";
  if (from == to) return std::nullopt;
  if (LAYER_RANK.at(to) >= LAYER_RANK.at(from)) return include.from + " reaches up or across to \"" + include.to + "\"";
  return std::nullopt;
}

std::vector<std::string> module_cycles(const std::vector<Include>& includes) {
  std::set<std::pair<std::string, std::string>> edges;
  for (const Include& include : includes) {
    const std::string from = module_of(include.from), to = module_of(include.to);
    if (from != to) edges.insert({from, to});
  }
  std::vector<std::string> cycles;
  for (const auto& [from, to] : edges) {
    if (from < to && edges.contains({to, from})) cycles.push_back(from + " <-> " + to);
  }
  return cycles;
}

TEST(SourceLayout, TheRulesCatchWhatTheyForbid) {
  EXPECT_EQ(violation({"image/picture.cpp", "image/picture.h"}), std::nullopt);
  EXPECT_EQ(violation({"pipeline/process_file.cpp", "image/codecs/decoder.h"}), std::nullopt);
  EXPECT_NE(violation({"pipeline/process_file.h", "app/batch_driver.h"}), std::nullopt);
  EXPECT_NE(violation({"cli/parser.cpp", "image/picture.h"}), std::nullopt);
  EXPECT_NE(violation({"system/standard_input.cpp", "text/utf8.h"}), std::nullopt);
  EXPECT_NE(violation({"platform/console.cpp", "system/os_error.h"}), std::nullopt);
  EXPECT_EQ(module_cycles({{"system/console.cpp", "system/fatal_error.h"}, {"system/fatal_error.cpp", "system/console.h"}}),
            std::vector<std::string>{"system/console <-> system/fatal_error"});
}

TEST(SourceLayout, IncludesPointOnlyDownAndNoModulesIncludeEachOther) {
  const std::vector<Include> includes = read_includes(fs::path(VANTEL_SOURCE_DIR) / "src");
  ASSERT_GT(includes.size(), 100u);
  for (const Include& include : includes) {
    if (auto problem = violation(include)) ADD_FAILURE() << *problem;
  }
  EXPECT_EQ(module_cycles(includes), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantel
