#pragma once

// Test-only: the Tags dialog's helpers over a real repository, on the feature
// alone (GitPartTest) or in the whole window (GitAppTest) alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/tag.h"
#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class TagsRepoFixture : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void openDialog(const std::string& at = "") {
    app_->openTagsAt(at);
    host_.Drain();
    ASSERT_TRUE(app_->tagsOpen);
    ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const model::Tag& t : app_->gitTags) out.push_back(t.Name);
    return out;
  }
  const model::Tag* find(const std::string& name) const {
    for (const model::Tag& t : app_->gitTags) {
      if (t.Name == name) return &t;
    }
    return nullptr;
  }
  void select(const std::string& name) {
    app_->setTagSearch("");
    const std::vector<int> rows = app_->filteredTagIndexes();
    for (int i = 0; i < std::ssize(rows); ++i) {
      if (app_->gitTags[static_cast<size_t>(rows[static_cast<size_t>(i)])].Name == name) {
        app_->selectTagRow(i);
        return;
      }
    }
    FAIL() << "no tag " << name;
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
