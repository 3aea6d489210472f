#pragma once

// Test-only: the history list over a real repository, on the history alone
// or in the whole window alike.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "testing/temp_repo.h"
#include "views/framework/menu.h"
#include "views/session/workbench_tab.h"

namespace larkspire::views {

// Commits n changes of file on top of the checked-out branch, through one
// fast-import.
inline void addCommits(const testing::TempRepo& repo, int n, std::string_view file = "f.txt",
                       std::string_view prefix = "commit") {
  const std::string branch(base::TrimSpace(repo.Git({"symbolic-ref", "HEAD"})));
  const auto tip = testing::RunGit(repo.Root(), {"rev-parse", "-q", "--verify", "HEAD"});
  std::string stream;
  for (int i = 1; i <= n; ++i) {
    const std::string msg = std::string(prefix) + " " + std::to_string(i);
    const std::string body = msg + "\n";
    stream += "commit " + branch + "\ncommitter Tester <t@example.com> " +
              std::to_string(1700000000 + i) + " +0000\ndata " + std::to_string(msg.size()) + "\n" +
              msg + "\n";
    if (i == 1 && tip.ExitStatus == 0)
      stream += "from " + std::string(base::TrimSpace(tip.Stdout)) + "\n";
    stream += "M 644 inline " + std::string(file) + "\ndata " + std::to_string(body.size()) + "\n" +
              body + "\n";
  }
  auto run = testing::RunGit(repo.Root(), {"fast-import", "--quiet"}, stream);
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
  repo.Git({"reset", "-q", "--hard"});
}

inline std::vector<std::string> labelsOf(const std::vector<MenuItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) out.push_back(item.label.empty() ? "-" : item.label);
  return out;
}

template <class Base>
class HistoryListTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void drain() {
    while (host_.Drain() > 0) {
    }
  }
  // Opens path on the History tab: the list is read while the tab shows.
  void open(const std::string& path) {
    app_->selectWorkbenchTab(WorkbenchTab::History);
    Base::open(path);
  }
  size_t tasksNamed(std::string_view name) const {
    return static_cast<size_t>(std::count(host_.tasks.begin(), host_.tasks.end(), name));
  }
  bool hashesUnique() const {
    std::set<std::string> seen;
    for (const auto& c : app_->gitHistory) {
      if (!seen.insert(c.hash()).second) return false;
    }
    return true;
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
