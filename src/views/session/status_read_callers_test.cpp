// A write of the program's own is told through the session (repoWritten),
// which reads the status and tells every screen: no feature reads the status
// itself after a write, since the branches, the history and the tags would
// then never hear of it. The features' sources are read as they are now.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "base/file.h"
#include "base/strings.h"

namespace larkspire::views {
namespace {
namespace fs = std::filesystem;

// The status read without a write to tell: the user's Refresh, in the
// palette and above the change list. Everything else is the session's own.
const std::set<std::string> kAskedByTheUser = {
    "workbench/workbench_register.cpp",
    "workbench/widgets/queue_parts.cpp",
};

TEST(StatusReadCallersTest, FeaturesTellTheirWritesInsteadOfReadingTheStatus) {
  const fs::path views = fs::path(LARKSPIRE_SOURCE_ROOT) / "src" / "views";
  ASSERT_TRUE(fs::is_directory(views / "session")) << views;
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(views)) {
    const fs::path& p = entry.path();
    const std::string rel = fs::relative(p, views).generic_string();
    if (!entry.is_regular_file() || rel.starts_with("session/") || rel.ends_with("_test.cpp") ||
        rel.ends_with("_fixture.h") || (p.extension() != ".cpp" && p.extension() != ".h")) {
      continue;
    }
    const auto text = base::ReadFile(p.string());
    ASSERT_TRUE(text) << rel;
    std::istringstream lines(*text);
    std::string l;
    for (int line = 1; std::getline(lines, l); ++line) {
      const bool reads = l.find("refreshGit(") != std::string::npos ||
                         l.find("Command::RefreshStatus") != std::string::npos ||
                         l.find("gitStatusLoad") != std::string::npos;
      if (reads && !kAskedByTheUser.contains(rel))
        found.push_back(rel + ":" + std::to_string(line));
    }
  }
  EXPECT_TRUE(found.empty()) << "status reads outside the session; a write is told with "
                                "session().repoWritten(change):\n"
                             << base::Join(found, "\n");
}

}  // namespace
}  // namespace larkspire::views
