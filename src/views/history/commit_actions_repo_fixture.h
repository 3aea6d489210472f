#pragma once

// Test-only: the commit actions over a real repository with a base commit,
// on the history alone or in the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"
#include "views/session/workbench_tab.h"

namespace larkspire::views {

template <class Base>
class CommitActionsRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  CommitActionsRepoTestOn() {
    repo_.Git({"config", "user.name", "Tester"});
    repo_.Git({"config", "user.email", "tester@example.com"});
    base_ = repo_.CommitFile("base.txt", "base\n", "base");
  }
  // Opens path on the History tab: the list is read while the tab shows.
  void open(const std::string& path) {
    app_->selectWorkbenchTab(WorkbenchTab::History);
    Base::open(path);
  }
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    app_->confirmAccept();
    host_.Drain();
  }
  std::string git(std::initializer_list<std::string_view> args) {
    return std::string(base::TrimSpace(repo_.Git(args)));
  }
  // The subjects of the newest n commits of HEAD, newest first.
  std::string subjects(int n) { return git({"log", "--format=%s", "-" + std::to_string(n)}); }
  void select(std::initializer_list<std::string> hashes) {
    app_->gitCommitSelection = std::set<std::string>(hashes);
  }
  // Runs the entry of the row menu of hash labelled label.
  void runMenu(const std::string& hash, const std::string& label) {
    const int row = app_->historyRowOf(hash);
    ASSERT_GE(row, 0);
    for (const MenuItem& m : app_->historyRowMenu(row)) {
      if (m.label == label) {
        ASSERT_TRUE(m.enabled && m.run) << label;
        m.run();
        host_.Drain();
        return;
      }
    }
    FAIL() << "no entry " << label;
  }

  testing::TempRepo repo_;
  std::string base_;
};

}  // namespace larkspire::views
