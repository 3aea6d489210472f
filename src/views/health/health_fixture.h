#pragma once

// Test-only: repository health over a real repository, on the feature alone
// or in the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class HealthAppTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  void SetUp() override {
    repo_.CommitFile("a.txt", "a\n", "first");
    open(repo_.Root());
    ASSERT_TRUE(app_->gitRepo);
  }
  size_t started(const std::string& name) const {
    return std::count(host_.tasks.begin(), host_.tasks.end(), name);
  }
  testing::TempRepo repo_;
};

}  // namespace larkspire::views
