#pragma once

// Test-only: the workspace page over the real Git service, with two
// catalogued repositories and a third one beside them, each with a commit;
// on the feature alone (GitPartTest) or in the whole window (GitAppTest)
// alike.

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_repo.h"
#include "views/framework/framework_fixture.h"

namespace larkspire::views {

template <class Base>
class WorkspaceReposOn : public Base {
 protected:
  using Base::app_;
  using Base::svc_;

  WorkspaceReposOn() {
    FrameworkFixture::services(*app_).Workspace = svc_.git;
    one_.CommitFile("a.txt", "a\n", "first");
    two_.CommitFile("b.txt", "b\n", "first");
    three_.CommitFile("c.txt", "c\n", "first");
    FrameworkFixture::projSnap(*app_).Repos = {{one_.Root(), "one", "", "main", {}},
                                               {two_.Root(), "two", "", "main", {}}};
  }
  std::string shown() const { return app_->gitRepo ? app_->gitRepo->Root : std::string(); }

  testing::TempRepo one_, two_, three_;
};

}  // namespace larkspire::views
