#pragma once

// Test-only: the commit detail over a real repository, on the history alone
// or in the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"
#include "views/session/workbench_tab.h"

namespace larkspire::views {

template <class Base>
class CommitDetailTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  CommitDetailTestOn() {
    repo_.Git({"config", "user.name", "Tester"});
    repo_.Git({"config", "user.email", "tester@example.com"});
    root_ = repo_.CommitFile("a.txt", "one\ntwo\n", "Add a");
  }

  void drain() {
    while (host_.Drain() > 0) {
    }
  }

  // Opens the repository on the History tab, whose pane the detail is.
  void openRepo() {
    app_->selectWorkbenchTab(WorkbenchTab::History);
    open(repo_.Root());
    drain();
    ASSERT_TRUE(app_->gitRepo);
  }

  // Loads hash into the pane and lets it and its signature check finish.
  void show(const std::string& hash) {
    app_->loadCommitDetail(hash);
    drain();
  }

  std::vector<std::string> labels(const std::vector<MenuItem>& menu, bool enabledOnly) {
    std::vector<std::string> out;
    for (const MenuItem& m : menu) {
      if (!enabledOnly || m.enabled) out.push_back(m.label);
    }
    return out;
  }

  testing::TempRepo repo_;
  std::string root_;
};

}  // namespace larkspire::views
