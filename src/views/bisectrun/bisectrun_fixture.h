#pragma once

// Test-only: the automated bisect over a real linear history of 200 commits,
// on the feature alone (GitPartTest) or in the whole window (GitAppTest)
// alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/linear_history.h"
#include "testing/temp_repo.h"
#include "views/bisectrun/bisectrun_part.h"

namespace larkspire::views {

// The history written and shown; the dialog's steps through to a run.
template <class Base>
class BisectRunOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void SetUp() override {
    hashes_ = testing::LinearHistory(repo_, 200);
    this->open(repo_.Root());
    ASSERT_TRUE(app_->gitRepo);
  }
  // Opens the dialog and runs command over the whole history.
  void run(const std::string& good, const std::string& command) {
    app_->openBisectRun();
    host_.Drain();
    app_->bisectRunGood = good;
    app_->bisectRunCommand = command;
    app_->requestBisectRun();
    ASSERT_EQ(app_->bisectRunPanel(), BisectPanel::Confirm);
    app_->startBisectRun();
    host_.Drain();
  }
  // No bisect is left and main is checked out at its tip.
  void expectRestored() {
    EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
    EXPECT_EQ(repo_.Head(), hashes_.back());
    EXPECT_FALSE(app_->bisectInProgress());
  }
  testing::TempRepo repo_;
  std::vector<std::string> hashes_;
};

}  // namespace larkspire::views
