#pragma once

// Test-only: the automated bisect over a real linear history of 200 commits,
// on the feature alone (GitPartTest) or in the whole window (GitAppTest)
// alike.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_repo.h"
#include "views/bisectrun/bisectrun_part.h"

namespace larkspire::views {

// Commit i (1-based) sets file "n" to i; returns the hashes oldest first.
inline std::vector<std::string> linearHistory(const testing::TempRepo& repo, int count) {
  std::string stream;
  for (int i = 1; i <= count; ++i) {
    const std::string msg = "step " + std::to_string(i) + "\n";
    const std::string content = std::to_string(i) + "\n";
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) +
              "\ncommitter T <t@example.com> " + std::to_string(1'700'000'000 + i) +
              " +0000\ndata " + std::to_string(msg.size()) + "\n" + msg;
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    stream += "M 100644 inline n\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
  }
  auto run = testing::RunGit(repo.Root(), {"fast-import", "--quiet"}, stream);
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  repo.Git({"checkout", "-q", "-f", "main"});
  std::vector<std::string> hashes;
  std::istringstream in(repo.Git({"rev-list", "--reverse", "main"}));
  for (std::string line; std::getline(in, line);) hashes.push_back(line);
  return hashes;
}

// The history written and shown; the dialog's steps through to a run.
template <class Base>
class BisectRunOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void SetUp() override {
    hashes_ = linearHistory(repo_, 200);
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
