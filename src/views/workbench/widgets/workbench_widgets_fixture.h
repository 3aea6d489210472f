#pragma once

// Test-only: the change list of a shown repository without a Git service
// behind it, with statuses of many changed files, over the workbench part
// alone or in the shown window alike (Base: a WorkbenchShownOn,
// views/workbench/widgets/workbench_window_fixture.h).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "model/repo.h"
#include "model/status.h"
#include "service/api/services.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/workbench_main.h"
#include "views/workbench/widgets/workbench_window_fixture.h"

namespace larkspire::views {

template <class Base>
class WorkbenchWidgetsOn : public Base {
 protected:
  using Base::app;
  using Base::workbench;

  void open(service::Services services, int width = 1300) {
    ASSERT_NO_FATAL_FAILURE(this->showWorkbench(std::move(services), width));
    this->pump();
  }

  ChangeList* list() { return workbench()->queueCard()->changeList(); }

  // A shown repository without a Git service and a status of n changed files.
  static model::Worktree statusOf(int n, const std::string& prefix = "src/") {
    model::Worktree wt;
    wt.RepoID = "/r";
    wt.Branch = "main";
    for (int i = 0; i < n; ++i) {
      model::Change c;
      char name[32];
      std::snprintf(name, sizeof name, "%sfile%06d.txt", prefix.c_str(), i);
      c.Path = name;
      c.Worktree = "M";
      c.Index = ".";
      c.Unstaged = true;
      c.StatusLetter = "M";
      wt.Changes.push_back(c);
    }
    return wt;
  }

  void showRepo() {
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/r";
    app->gitRepo = repo;
  }
};

}  // namespace larkspire::views
