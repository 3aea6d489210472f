/*
 * Builds branch records by hand and puts them in the app object of a test base, so list code runs
 * without Git. SetUp sets the source lists and selection before deriving rows from them; rowOf
 * then maps a name to its current row.
 */
#pragma once

// Test-only: a branch list of three local and three remote-tracking branches
// in a shown repository, on the feature alone or in the whole window alike.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/branch.h"
#include "model/repo.h"

namespace larkspire::views {

inline model::Branch local(std::string name, bool current = false, std::string upstream = "") {
  model::Branch b;
  b.Name = std::move(name);
  b.Current = current;
  b.Upstream = std::move(upstream);
  return b;
}

inline model::Branch remote(std::string name) {
  model::Branch b;
  b.Name = std::move(name);
  b.Remote = true;
  return b;
}

// Order matters: tests select by index, such as 4 for origin/main and 5 for team/sub/y.
inline const std::vector<model::Branch> kBranches = {local("main", true, "origin/main"),
                                                     local("feature/x"),
                                                     local("fix"),
                                                     remote("origin/Feat-2"),
                                                     remote("origin/main"),
                                                     remote("team/sub/y")};

template <class Base>
class BranchListOn : public Base {
 protected:
  using Base::app_;

  // Base::SetUp is not called here, so app_ must be usable once Base is constructed.
  void SetUp() override {
    model::Repo repo;
    repo.ID = repo.Root = "/tmp/repo";
    repo.Branch = "main";
    app_->gitRepo = repo;
    app_->gitBranches = kBranches;
    app_->gitRemotes = {{"origin", "", ""}, {"team", "", ""}};
    app_->gitBranchSelected = 1;  // feature/x
    app_->rebuildBranchRows();
  }
  // Unfiltered, "fix" gives 3, as the local header takes row 0; a name filtered out gives -1.
  int rowOf(const std::string& name) const {
    for (int i = 0; i < std::ssize(app_->gitBranchRows); ++i) {
      if (!app_->gitBranchRows[i].header() && app_->gitBranchRows[i].Branch.Name == name) return i;
    }
    return -1;
  }
};

}  // namespace larkspire::views
