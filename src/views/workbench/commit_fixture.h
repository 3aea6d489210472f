#pragma once

// Test-only: the commit bar over a real repository with a first commit, on
// the workbench alone or in the whole window alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "testing/temp_repo.h"

namespace larkspire::views {

inline void identity(const testing::TempRepo& repo) {
  repo.Git({"config", "user.name", "Tester"});
  repo.Git({"config", "user.email", "tester@example.com"});
}

inline std::string trimmed(const std::string& s) {
  return std::string(base::TrimSpace(s));
}

inline int commitCount(const testing::TempRepo& repo) {
  return std::stoi(trimmed(repo.Git({"rev-list", "--count", "HEAD"})));
}

inline std::string headMessage(const testing::TempRepo& repo) {
  return trimmed(repo.Git({"log", "-1", "--format=%B"}));
}

template <class Base>
class CommitTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  CommitTestOn() {
    identity(repo_);
    repo_.CommitFile("a.txt", "a\n", "Add a\n\nThe first file.");
  }

  void drain() {
    while (host_.Drain() > 0) {
    }
  }

  // Opens repo with the message typed into the bar.
  void openWith(const testing::TempRepo& repo, std::string message) {
    open(repo.Root());
    ASSERT_TRUE(app_->repoReady());
    ASSERT_TRUE(app_->gitStatus);
    app_->gitCommitMessage = std::move(message);
  }

  size_t tasksNamed(std::string_view name) const {
    return static_cast<size_t>(std::count(host_.tasks.begin(), host_.tasks.end(), name));
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
