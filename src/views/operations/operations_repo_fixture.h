#pragma once

// Test-only: operations in progress over a real repository, on the feature
// alone or in the whole window alike.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/operation.h"
#include "testing/temp_repo.h"
#include "testing/tree_state.h"

namespace larkspire::views {

// The operations that stop in a conflict.
inline const std::vector<std::string> kKinds = {"merge", "rebase", "cherry-pick", "revert", "am"};

template <class Base>
class OperationsRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // base: a.txt "base"; branch other: a.txt "theirs" (theirs_); main:
  // a.txt "ours" (ours_). Every operation below conflicts on a.txt.
  void divergedBranches() {
    repo_->CommitFile("a.txt", "base\n", "base");
    repo_->Git({"checkout", "-q", "-b", "other"});
    theirs_ = repo_->CommitFile("a.txt", "theirs\n", "theirs");
    repo_->Git({"checkout", "-q", "main"});
    ours_ = repo_->CommitFile("a.txt", "ours\n", "ours");
  }
  // Stops an operation of kind in the conflict; the state before it in before_.
  void stop(const std::string& kind) {
    before_ = testing::TreeStateOf(*repo_);
    std::vector<std::string> args;
    if (kind == "merge") args = {"merge", "-q", "other"};
    if (kind == "rebase") args = {"rebase", "other"};
    if (kind == "cherry-pick") args = {"cherry-pick", theirs_};
    if (kind == "revert") args = {"revert", "--no-edit", theirs_};
    if (kind == "am") {
      repo_->Write(".git/t.patch", repo_->Git({"format-patch", "-1", "--stdout", theirs_}));
      args = {"am", "-3", repo_->Path(".git/t.patch")};
    }
    ASSERT_NE(testing::RunGit(repo_->Root(), args).ExitStatus, 0) << kind;
    refresh();
    ASSERT_TRUE(app_->gitStatus);
    ASSERT_EQ(app_->gitStatus->Operation.Kind, kind);
  }
  void refresh() {
    app_->refreshGit();
    host_.Drain();
  }
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    app_->confirmAccept();
    host_.Drain();
  }
  const model::Operation& op() { return app_->gitStatus->Operation; }
  std::string subjects(const std::string& range) {
    return repo_->Git({"log", "--format=%s", "--reverse", range});
  }

  std::optional<testing::TempRepo> repo_{std::in_place};
  std::string theirs_, ours_;
  testing::TreeState before_;
};

}  // namespace larkspire::views
