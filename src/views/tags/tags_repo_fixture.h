#pragma once

// Test-only: the Tags dialog's helpers, over a real repository or lists of
// names, on the feature alone (GitPartTest) or in the whole window
// (GitAppTest) alike.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/remote.h"
#include "model/tag.h"
#include "testing/temp_repo.h"

namespace larkspire::views {

// Tags and remotes of these names, as the lists read them.
inline std::vector<model::Tag> tagsNamed(std::initializer_list<const char*> names) {
  std::vector<model::Tag> out;
  for (const char* n : names) {
    model::Tag t;
    t.Name = n;
    out.push_back(t);
  }
  return out;
}

inline std::vector<model::Remote> remotesNamed(std::initializer_list<const char*> names) {
  std::vector<model::Remote> out;
  for (const char* n : names) {
    model::Remote r;
    r.Name = n;
    out.push_back(r);
  }
  return out;
}

template <class Base>
class TagsRepoFixture : public Base {
 protected:
  using Base::app_;
  using Base::host_;

  void openDialog(const std::string& at = "") {
    app_->openTagsAt(at);
    host_.Drain();
    ASSERT_TRUE(app_->tagsOpen);
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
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
