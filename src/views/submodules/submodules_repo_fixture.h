#pragma once

// Test-only: submodules over a real repository, on the feature alone or in
// the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class SubmodulesRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // Git refuses local file URLs for submodules by default; the test's own
  // repositories are trusted.
  SubmodulesRepoTestOn()
      : count_("GIT_CONFIG_COUNT", "1"),
        key_("GIT_CONFIG_KEY_0", "protocol.file.allow"),
        value_("GIT_CONFIG_VALUE_0", "always") {}

  void SetUp() override {
    lib_.CommitFile("lib.txt", "v1\n", "lib v1");
    repo_.CommitFile("a.txt", "a\n", "a");
    open(repo_.Root());
    app_->openSubmodules();
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }

  void addLib(const std::string& path) {
    app_->gitSubmoduleURL = lib_.Root();
    app_->gitSubmodulePath = path;
    app_->addSubmodule();
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }
  static void orphanGitlink(const testing::TempRepo& r) {
    r.Git({"update-index", "--add", "--cacheinfo",
           "160000,1111111111111111111111111111111111111111,orphan"});
  }
  const model::Submodule* find(const std::string& path) {
    for (const auto& s : app_->gitSubmodules) {
      if (s.Path == path) return &s;
    }
    return nullptr;
  }

  testing::ScopedEnv count_, key_, value_;
  testing::TempRepo lib_;
  testing::TempRepo repo_;
};

}  // namespace larkspire::views
