#pragma once

// Test-only: the branches over a real repository with two bare remotes, on the feature alone or in
// the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class BranchesRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void SetUp() override { repo_.CommitFile("a.txt", "one\ntwo\nthree\n", "first"); }

  std::string git(std::initializer_list<std::string_view> args) const {
    return std::string(base::TrimSpace(repo_.Git(args)));
  }
  std::string headBranch() const { return git({"rev-parse", "--abbrev-ref", "HEAD"}); }
  bool hasRef(const std::string& ref) const {
    return testing::RunGit(repo_.Root(), {"rev-parse", "--verify", "-q", ref}).Stdout.size() > 0;
  }
  static bool bareHas(const testing::TempRepo& bare, const std::string& branch) {
    return testing::RunGit(bare.Root(), {"rev-parse", "--verify", "-q", "refs/heads/" + branch})
               .Stdout.size() > 0;
  }
  // Every ref and the tree state: what a read-only operation must leave.
  std::string refs() const {
    return repo_.Git({"for-each-ref", "--format=%(refname) %(objectname)"});
  }

  // A branch from main with one commit changing file.
  void sideBranch(const std::string& name, const std::string& file, const std::string& content) {
    repo_.Git({"switch", "-q", "-c", name, "main"});
    repo_.CommitFile(file, content, name + " work");
    repo_.Git({"switch", "-q", "main"});
  }

  // Two bare remotes, "origin" and "team/one", both holding main.
  void addRemotes() {
    repo_.Git({"remote", "add", "origin", origin_.Root()});
    repo_.Git({"remote", "add", "team/one", team_.Root()});
    repo_.Git({"push", "-q", "origin", "main"});
    repo_.Git({"push", "-q", "team/one", "main"});
  }

  template <ConfirmKind C>
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    ASSERT_TRUE(app_->template confirming<C>());
    app_->confirmAccept();
    host_.Drain();
  }

  testing::TempRepo repo_;
  testing::TempRepo origin_{true};
  testing::TempRepo team_{true};
};

}  // namespace larkspire::views
