#pragma once

// Test-only: the Remotes dialog over a real repository, on the feature alone
// or in the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class RemotesRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  void openDialog() {
    app_->openRemotes();
    host_.Drain();
    ASSERT_TRUE(app_->remotesOpen);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const model::Remote& r : app_->gitRemotes) out.push_back(r.Name);
    return out;
  }
  std::string config(const std::string& key) {
    return testing::RunGit(repo_.Root(), {"config", "--get", key}).Stdout;
  }
  void save(const std::string& name, const std::string& url) {
    app_->gitRemoteName = name;
    app_->gitRemoteURL = url;
    app_->saveRemote();
    host_.Drain();
  }

  testing::TempRepo repo_;
  testing::TempRepo bare_{true};
};

}  // namespace larkspire::views
