#pragma once

// Test-only: patches over a real repository, on the feature alone or in the
// whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class PatchesRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // The same first commit in both repositories, so patches of one apply to
  // the other.
  PatchesRepoTestOn() {
    base_ = repo_.CommitFile("a.txt", "one\ntwo\nthree\n", "base");
    other_.CommitFile("a.txt", "one\ntwo\nthree\n", "base");
  }

  testing::TempRepo repo_;
  testing::TempRepo other_;
  std::string base_;
};

}  // namespace larkspire::views
