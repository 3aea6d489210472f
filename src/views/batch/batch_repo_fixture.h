#pragma once

// Test-only: a real repository with a committed text file, an executable
// script and an ignored folder, for the batch retry and the housekeeping
// actions, on the feature alone (GitPartTest) or in the whole window
// (GitAppTest) alike.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/temp_repo.h"

namespace larkspire::views {

inline void chmodFile(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

template <class Base>
class BatchRepoOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  BatchRepoOn() {
    repo_.Write("a.txt", "one\n");
    repo_.Write("tools/run.sh", "#!/bin/sh\necho run\n");
    chmodFile(repo_.Path("tools/run.sh"), 0755);
    repo_.Write(".gitignore", "build/\n");
    repo_.Commit("start");
  }

  // Accepts the pending confirmation of kind C and lets the work finish.
  template <ConfirmKind C>
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    ASSERT_TRUE(app_->template confirming<C>());
    app_->confirmAccept();
    host_.Drain();
  }

  std::string branches() {
    return repo_.Git({"for-each-ref", "--format=%(refname:short)", "refs/heads"});
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
