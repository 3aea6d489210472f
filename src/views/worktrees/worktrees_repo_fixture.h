/*
 * Opens a temporary repository with two commits, shows the Worktrees dialog over it and offers
 * helpers that drive the dialog as a user would. Changes are queued on the host, so add and accept
 * drain it before they return and a test can look at the result at once. Base supplies the app,
 * the host and open.
 */
#pragma once

// Test-only: the worktrees dialog over a real repository, on the feature
// alone or in the whole window alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class WorktreesRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // Two commits make first_ differ from the branch tip, so a worktree detached at first_ cannot be
  // mistaken for one made at the default start point.
  void SetUp() override {
    first_ = repo_.CommitFile("a.txt", "one\n", "one");
    repo_.CommitFile("a.txt", "two\n", "two");
    open(repo_.Root());
    app_->openWorktrees();
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }

  // The row of path in the filtered list, selected; -1 when missing.
  int select(const std::string& path) {
    const std::vector<int> rows = app_->filteredWorktreeIndexes();
    for (int i = 0; i < std::ssize(rows); ++i) {
      std::error_code ec;
      // Equal text is enough for a folder that is gone; equivalent covers one folder spelled in
      // two ways, such as through a symbolic link, and with ec reports failure without throwing.
      if (app_->gitWorktrees[rows[i]].Path == path ||
          std::filesystem::equivalent(app_->gitWorktrees[rows[i]].Path, path, ec)) {
        // The selection is a position in the filtered rows, not rows[i].
        app_->gitWorktreeSelected = i;
        return i;
      }
    }
    return -1;
  }
  // The pointer leads into gitWorktrees, so look the worktree up again after a reload.
  const model::WorktreeInfo* find(const std::string& path) {
    for (const auto& w : app_->gitWorktrees) {
      std::error_code ec;
      if (w.Path == path || std::filesystem::equivalent(w.Path, path, ec)) return &w;
    }
    return nullptr;
  }
  void add(const std::string& path, const std::string& branch, bool newBranch,
           const std::string& target = {}) {
    app_->gitWorktreePath = path;
    app_->gitWorktreeBranch = branch;
    app_->gitWorktreeNewBranch = newBranch;
    app_->gitWorktreeTarget = target;
    app_->createWorktree();
    host_.Drain();
  }
  template <ConfirmKind C>
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(app_->template confirming<C>());
    app_->confirmAccept();
    host_.Drain();
  }
  std::string porcelain() {
    return testing::RunGit(repo_.Root(), {"worktree", "list", "--porcelain"}).Stdout;
  }
  bool currentSelected() {
    const model::WorktreeInfo* w = app_->selectedWorktree();
    return w && w->Current;
  }

  testing::TempRepo repo_;
  testing::TempDir dir_;
  std::string first_;
};

}  // namespace larkspire::views
