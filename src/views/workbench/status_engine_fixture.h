#pragma once

// Test-only: the status engine tests' repository, on the workbench alone or in
// the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class StatusEngineTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  StatusEngineTestOn() {
    repo_.CommitFile("a.txt", "a\n", "base");
    repo_.CommitFile("b.txt", "b\n", "base");
  }

  // Completes a read of the shown repository with a failure of code.
  void failWith(const std::string& code) {
    app_->gitStatusInflight.store(1);
    app_->finishGitStatus(app_->gitRepo->ID, false,
                          std::unexpected(apperr::New(code, "git.status", "failed")));
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
