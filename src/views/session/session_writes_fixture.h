#pragma once

// Test-only: a shown repository with one commit and the changes the session
// tells its subscribers of; on the session alone (GitPartTest) or in the
// whole window (GitAppTest) alike.

#include <gtest/gtest.h>

#include <vector>

#include "model/repo_change.h"
#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class SessionWritesOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void SetUp() override {
    repo_.Commit("first");
    this->open(repo_.Root());
    app_->repoEvents.onChanged([this](const model::RepoChange& c) { heard_.push_back(c); });
    host_.Drain();
  }

  testing::TempRepo repo_;
  std::vector<model::RepoChange> heard_;
};

}  // namespace larkspire::views
