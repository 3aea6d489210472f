#pragma once

// Test-only: the change review with the real AI service over a real
// repository and the test agent's canned turn, on the feature alone
// (PartWindow) or in the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include "views/session/ai_agent_window_fixture.h"

namespace larkspire::views {

template <class Window>
class ReviewAgentOn : public AIAgentWindowOn<Window> {
 protected:
  using Base = AIAgentWindowOn<Window>;
  using Base::app_;
  using Base::host_;

  ReviewAgentOn() : Base("5") {}  // the reply streams in small pieces

  void openAndAsk() {
    app_->openReview();
    host_.Drain();
    ASSERT_EQ(app_->reviewLoadErr, "");
    app_->reviewAsk();
    ASSERT_TRUE(app_->reviewBusy);
    host_.Drain();
    ASSERT_FALSE(app_->reviewBusy);
    ASSERT_EQ(app_->errorMsg(), "");
  }
};

}  // namespace larkspire::views
