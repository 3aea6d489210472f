#pragma once

// Test-only: the LFS panel over the real Git service and the file listing
// its picker reads, in a repository with one commit and user.name set, on
// the feature alone (GitPartTest) or in the whole window (GitAppTest) alike.

#include <gtest/gtest.h>

#include <memory>

#include "logging/slog.h"
#include "service/api/services.h"
#include "service/files/files.h"
#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class LFSRepoOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::svc_;

  LFSRepoOn() {
    repo_.CommitFile("README.md", "hello\n", "init");
    repo_.Git({"config", "user.name", "ada lovelace"});
  }
  // What the record is built over: the Git service and the file listing.
  service::Services gitAndFiles() {
    service::Services services;
    services.Git = svc_.git;
    services.Files = std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    return services;
  }
  void openPanel() {
    this->open(repo_.Root());
    app_->openLFSLocks();
    host_.Drain();
    ASSERT_TRUE(app_->lfsPanelOpen);
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
