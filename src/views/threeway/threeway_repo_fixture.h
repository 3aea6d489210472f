/*
 * Gives tests an editor on a temporary repository, with tasks that run only when the host is
 * drained, so a test can look at the busy state in between.
 */
#pragma once

// Test-only: the three-way editor over a real conflict, on the feature alone
// or in the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class ThreeWayRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // Busy before the drain and idle after it shows that the load ran as a task. A load that sets an
  // error fails here.
  void openFile(const std::string& path) {
    open(repo().Root());
    app_->openThreeWay(path);
    EXPECT_TRUE(app_->threeWayBusy);
    host_.Drain();
    EXPECT_FALSE(app_->threeWayBusy);
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }
  void run(const std::function<void()>& fn) {
    fn();
    host_.Drain();
    EXPECT_FALSE(app_->threeWayBusy);
  }
  bool unmerged(const std::string& path) {
    return !repo().Git({"ls-files", "-u", "--", path}).empty();
  }
  size_t tasks(const std::string& name) {
    return static_cast<size_t>(std::count(host_.tasks.begin(), host_.tasks.end(), name));
  }

  testing::TempRepo& repo() { return *repo_; }
  // A new empty repository; the old one is deleted with its merge state.
  void fresh() { repo_ = std::make_unique<testing::TempRepo>(); }

  std::unique_ptr<testing::TempRepo> repo_ = std::make_unique<testing::TempRepo>();
};

}  // namespace larkspire::views
