#pragma once

// Test-only: counting the git processes one action of a window starts, over
// the real Git service with its watcher running. A lock file in a folder of
// its own in the Git folder is the probe: touching it is one event of the
// Git folder's watcher, read after every earlier one, and no change the
// watcher reports, so a test can wait until the watcher has read everything
// an action wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/registry.h"
#include "service/core/watch.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::views {

inline constexpr std::string_view kGitProbe = ".git/probe/HEAD.lock";

// The command lines that ran more than once, each with its count.
inline std::vector<std::string> repeatedLines(const std::vector<std::string>& lines) {
  std::map<std::string, int> seen;
  for (const auto& l : lines) ++seen[l];
  std::vector<std::string> out;
  for (const auto& [line, n] : seen) {
    if (n > 1) out.push_back(std::to_string(n) + "x " + line);
  }
  return out;
}

// The History walks among lines.
inline size_t historyWalks(const std::vector<std::string>& lines) {
  return std::count_if(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.find("--topo-order") != l.npos; });
}

// The lines that start with the subcommand.
inline size_t linesOf(const std::vector<std::string>& lines, std::string_view subcommand) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with(subcommand) &&
           (l.size() == subcommand.size() || l[subcommand.size()] == ' ');
  });
}

inline std::string joinedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

// Waits until the watcher of the shown repository has read every event of
// what happened so far (treeEvents: the work tree's watcher read at least
// that many), and with idle until it has made every call those events cause.
// The repository needs the probe file (kGitProbe) written before it opens.
inline void readAllEvents(service::Registry& repos, const testing::TempRepo& repo,
                          uint64_t treeEvents, bool idle) {
  namespace fs = std::filesystem;
  auto watch = repos.settledWatch();
  ASSERT_TRUE(watch) << "the shown repository is watched";
  const uint64_t before = watch->progress().git.events;
  const std::string probe = repo.Path(kGitProbe);
  fs::last_write_time(probe, fs::last_write_time(probe) + std::chrono::seconds(1));
  ASSERT_TRUE(testing::WaitUntil([&] {
    const service::repoWatchProgress p = watch->progress();
    return p.git.events > before && p.git.lastPath == "probe/HEAD.lock" &&
           p.worktree.events >= treeEvents && (!idle || !p.busy);
  })) << "the watcher never read the probe";
}

// main and other differ in a file; origin (remote) has both, and a commit
// main has not seen; main's upstream is origin/main. The probe file is
// written.
inline void seedBranchesAndRemote(const testing::TempRepo& repo, const testing::TempRepo& remote) {
  repo.CommitFile("a.txt", "a\n", "base");
  repo.Git({"branch", "other"});
  repo.Git({"switch", "-q", "other"});
  repo.CommitFile("b.txt", "b\n", "other");
  repo.Git({"switch", "-q", "main"});
  repo.Git({"remote", "add", "origin", remote.Root()});
  repo.Git({"push", "-q", "origin", "main", "other"});
  repo.Git({"branch", "-q", "--set-upstream-to=origin/main"});
  testing::TempRepo ahead(testing::TempRepo::CopyOf{repo});
  ahead.CommitFile("c.txt", "c\n", "on origin");
  ahead.Git({"push", "-q", "origin", "main"});
  repo.Write(kGitProbe, "");
}

// The events the work tree's watcher of the shown repository has read.
inline uint64_t treeEventsRead(service::Registry& repos) {
  return repos.settledWatch()->progress().worktree.events;
}

}  // namespace larkspire::views
