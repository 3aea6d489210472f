#pragma once

// Test-only: the Stashes tab over a real repository (confirming, reloading,
// stashing a dirty tree), on the feature alone or in the whole window alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class StashRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    app_->confirmAccept();
    host_.Drain();
  }
  void reload() {
    app_->reloadStashes();
    host_.Drain();
  }
  int stashCount() {
    const std::string list = repo_.Git({"stash", "list"});
    return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
  }
  // a.txt committed; a staged change of a.txt, an unstaged b.txt change and
  // an untracked u.txt.
  void dirtyTree() {
    repo_.CommitFile("a.txt", "a\n", "a");
    repo_.CommitFile("b.txt", "b\n", "b");
    repo_.Write("a.txt", "a staged\n");
    repo_.Git({"add", "a.txt"});
    repo_.Write("b.txt", "b unstaged\n");
    repo_.Write("u.txt", "untracked\n");
  }
  void stashAs(const std::string& file, const std::string& text, const std::string& msg) {
    repo_.Write(file, text);
    repo_.Git({"stash", "push", "-q", "-m", msg});
  }

  bool offersConflicts() const {
    return std::ranges::count(app_->bannerRows.buttons(), kConflictsAction, &BannerButton::Action) >
           0;
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
