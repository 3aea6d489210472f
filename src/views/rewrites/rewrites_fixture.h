#pragma once

// Test-only: the rewrites screen with one amend listed and its range diff
// shown, on the feature alone or in the whole window alike.

#include <gtest/gtest.h>

#include "model/rewrite.h"

namespace larkspire::views {

template <class Base>
class RewritesOn : public Base {
 protected:
  using Base::app_;

  void withRecords() {
    model::Rewrite r;
    r.ID = 4;
    r.Kind = "amend";
    app_->rewrites = {r};
    app_->rewriteSelected = 0;
    app_->rewriteDetailID = 4;
    app_->rewriteDiffLoading = false;
    app_->rewriteDetail.Raw = "1:  aaa ! 1:  bbb s\n";
    model::RangeDiffEntry e;
    e.Status = "!";
    e.OldHash = "aaa";
    e.NewHash = "bbb";
    app_->rewriteDetail.Entries = {e};
    app_->rewriteEntrySelected = 0;
  }
};

}  // namespace larkspire::views
