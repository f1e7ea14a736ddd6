// The layers include only what stands below them: the site model never names
// a view, and no engine includes the window toolkit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"

namespace corvane::sitemodel {
namespace {

namespace fs = std::filesystem;

// The files included by every source below `folder`, as "FILE: INCLUDED";
// without `all`, the engine alone: tests, benchmarks, windows and the
// programs' mains (which start either face) are left out.
std::vector<std::string> Includes(const std::string& folder, bool all) {
  std::vector<std::string> found;
  const fs::path root = corvane::testing::SourceDir();
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
    const std::string relative = fs::relative(path, root).string();
    const std::string name = path.filename().string();
    if (!all && (relative.find("/tests/") != std::string::npos || relative.find("/bench/") != std::string::npos ||
                 relative.find("/windows/") != std::string::npos || name == "main.cpp" || name.ends_with("_main.cpp")))
      continue;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find("#include");
      if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
      std::string included = line.substr(at + 8);
      included.erase(0, included.find_first_not_of(" \t"));
      found.push_back(relative + ": " + included);
    }
  }
  return found;
}

TEST(Layers, EachFolderIncludesNothingFromTheLayersAboveIt) {
  struct Case {
    std::string folder;
    bool all;
    std::vector<std::string> forbidden;  // beginnings of an included name
  };
  const std::vector<std::string> windows = {
      "\"ui/", "<Q", "\"browser/windows/", "\"indexer/windows/", "\"whatsnew/windows/", "\"scheduler/windows/"};
  auto with = [](std::vector<std::string> list, std::vector<std::string> more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
  };
  const Case cases[] = {
      {"sitemodel", true, with(windows, {"\"browser/", "\"indexer/", "\"whatsnew/"})},
      {"parser", true, with(windows, {"\"sitemodel/", "\"browser/"})},
      {"platform", false, with(windows, {"\"sitemodel/", "\"parser/", "\"browser/", "\"resources/"})},
      {"browser", false, windows},
      {"indexer", false, windows},
      {"whatsnew", false, windows},
      {"scheduler", false, windows},
      {"counters", false, windows},
      {"tools", false, windows},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> includes = Includes(c.folder, c.all);
    EXPECT_FALSE(includes.empty()) << c.folder << ": no includes read";
    for (const std::string& include : includes) {
      const std::string name = include.substr(include.find(": ") + 2);
      for (const std::string& prefix : c.forbidden) EXPECT_FALSE(name.starts_with(prefix)) << include;
    }
  }
}

}  // namespace
}  // namespace corvane::sitemodel
