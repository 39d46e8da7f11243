// The folders under src/ are layers: a file may include its own folder and the folders below it,
// never one above it or beside it, and no chain of includes leads from a module back to itself.
// This test reads the include lines of the real tree so that the rules hold as code moves.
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

// The include cycles between modules, each named by its modules in include order and back to the
// first: "a -> b -> c -> a". Every module that lies on a cycle is named in at least one; each
// cycle listed is the shortest back to the smallest module not yet named, so the result does not
// depend on the order of the includes.
std::vector<std::string> module_cycles(const std::vector<Include>& includes) {
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& include : includes) {
    const std::string from = module_of(include.from), to = module_of(include.to);
    if (from != to) edges[from].insert(to);
  }
  std::vector<std::string> cycles;
  std::set<std::string> named;
  for (const auto& [start, _] : edges) {
    if (named.contains(start)) continue;
    // Breadth first from `start`, remembering how each module was reached, until an edge leads
    // back to `start`.
    std::map<std::string, std::string> reached_from;
    std::vector<std::string> frontier = {start};
    std::optional<std::string> last;
    while (!frontier.empty() && !last) {
      std::vector<std::string> next;
      for (const std::string& module : frontier) {
        const auto out = edges.find(module);
        if (out == edges.end()) continue;
        for (const std::string& to : out->second) {
          if (to == start) {
            last = module;
            break;
          }
          if (reached_from.contains(to)) continue;
          reached_from[to] = module;
          next.push_back(to);
        }
        if (last) break;
      }
      frontier = std::move(next);
    }
    if (!last) continue;
    std::vector<std::string> path = {start};
    for (std::string module = *last; module != start; module = reached_from.at(module)) path.push_back(module);
    std::string cycle = start;
    for (auto it = path.rbegin(); it != path.rend(); ++it) cycle += " -> " + *it;
    named.insert(path.begin(), path.end());
    cycles.push_back(cycle);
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
}

TEST(SourceLayout, CyclesOfAnyLengthAreFoundAndNamed) {
  using Cycles = std::vector<std::string>;
  struct Case {
    std::vector<Include> includes;
    Cycles cycles;
  };
  const Case cases[] = {
      {{{"system/console.cpp", "system/fatal_error.h"}, {"system/fatal_error.cpp", "system/console.h"}},
       {"system/console -> system/fatal_error -> system/console"}},
      // A header and its source are one module: these three only meet through their sources.
      {{{"image/a.cpp", "image/b.h"}, {"image/b.h", "image/c.h"}, {"image/c.h", "image/a.h"},
        {"image/a.cpp", "image/a.h"}},
       {"image/a -> image/b -> image/c -> image/a"}},
      // The shortest way back is named, though the first include found leads the long way round;
      // b, which that way skips, gets a cycle of its own.
      {{{"text/a.h", "text/b.h"}, {"text/b.h", "text/c.h"}, {"text/c.h", "text/d.h"}, {"text/d.h", "text/a.h"},
        {"text/a.h", "text/c.h"}},
       {"text/a -> text/c -> text/d -> text/a", "text/b -> text/c -> text/d -> text/a -> text/b"}},
      // Two loops that share no module are both named.
      {{{"text/a.h", "text/b.h"}, {"text/b.h", "text/a.h"}, {"text/c.h", "text/d.h"}, {"text/d.h", "text/e.h"},
        {"text/e.h", "text/c.h"}},
       {"text/a -> text/b -> text/a", "text/c -> text/d -> text/e -> text/c"}},
      // Long chains and diamonds without a way back are no cycle; nor is a source including its header.
      {{{"app/a.cpp", "app/a.h"}, {"app/a.h", "app/b.h"}, {"app/b.h", "app/c.h"}, {"app/a.h", "app/c.h"},
        {"app/c.h", "app/d.h"}},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(module_cycles(c.includes), c.cycles) << (c.cycles.empty() ? "no cycle" : c.cycles.front());
  }
}

TEST(SourceLayout, IncludesPointOnlyDownAndModulesFormNoCycle) {
  const std::vector<Include> includes = read_includes(fs::path(VANTEL_SOURCE_DIR) / "src");
  ASSERT_GT(includes.size(), 100u);
  for (const Include& include : includes) {
    if (auto problem = violation(include)) ADD_FAILURE() << *problem;
  }
  EXPECT_EQ(module_cycles(includes), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantel
