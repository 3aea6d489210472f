#pragma once

// Test-only: the branch review modal over an agent service that answers
// from a script, with a repository shown; for the feature alone (PartWindow)
// or the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/branchreview/scripted_branch_review.h"
#include "views/session/scripted_ai_fixture.h"

namespace larkspire::views {

template <class Window>
class BranchReviewOn : public ScriptedAIOn<Window, ScriptedBranchReview> {
 protected:
  using Base = ScriptedAIOn<Window, ScriptedBranchReview>;
  using Base::ai_;
  using Base::app_;
  using Base::Base;
  using Base::host_;

  // Opens the modal and lets the reads land.
  void open() {
    app_->openBranchReview();
    host_.Drain();
  }
  std::vector<std::string> takeCalls() { return std::exchange(ai_->calls, {}); }
};

}  // namespace larkspire::views
