#pragma once

// Test-only: the branch review modal over an agent service that answers
// from a script, with a repository shown; for the feature alone (PartWindow)
// or the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "model/repo.h"
#include "service/api/services.h"
#include "views/branchreview/scripted_branch_review.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

template <class Window>
class BranchReviewOn : public ::testing::Test {
 protected:
  explicit BranchReviewOn(FakeHost::Run run = FakeHost::Run::Inline) : host_(run) {
    ai_ = std::make_shared<ScriptedBranchReview>();
    service::Services services;
    services.AI = ai_;
    app_ = Window::make(&host_, config::Default(), services);
    show("/src/one");
  }
  void show(const std::string& root, bool bare = false) {
    model::Repo r;
    r.ID = r.Root = root;
    r.Bare = bare;
    app_->gitRepo = r;
  }
  // Opens the modal and lets the reads land.
  void open() {
    app_->openBranchReview();
    host_.Drain();
  }
  std::vector<std::string> takeCalls() { return std::exchange(ai_->calls, {}); }

  FakeHost host_;
  std::shared_ptr<ScriptedBranchReview> ai_;
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views
