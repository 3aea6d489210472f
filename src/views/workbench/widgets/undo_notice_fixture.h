#pragma once

// Test-only: the commit bar's undo notice over a real repository with one
// changed file, on the clock of the test, over the workbench part alone
// (RepoWorkbenchTest) or in the shown window (RepoWindowTest) alike.

#include <gtest/gtest.h>

#include "base/time.h"
#include "views/workbench/widgets/commit_bar.h"
#include "views/workbench/widgets/workbench_main.h"

namespace larkspire::views {

template <class Base>
class UndoNoticeOn : public Base {
 protected:
  using Base::app;
  using Base::pump;
  using Base::repo;
  using Base::view;
  using Base::workbench;

  void SetUp() override {
    repo.CommitFile("a.txt", "a\n", "Add a");
    repo.Write("a.txt", "a changed\n");
    ASSERT_NO_FATAL_FAILURE(this->openRepoWindow());
    ASSERT_TRUE(bar());
    now_ = base::Time::Now();
    bar()->setClock([this] { return now_; });
  }

  CommitBar* bar() {
    WorkbenchMain* main = workbench();
    return main ? main->commitBar() : nullptr;
  }

  void discard() {
    app->discardFiles({"a.txt"});
    pump();
    ASSERT_EQ(repo.Read("a.txt"), "a\n");
    now_ = app->gitSnapshotAt();
    view->sync();
  }

  base::Time now_;
};

}  // namespace larkspire::views
