#pragma once

// Test-only: bundles over a real repository, on the feature alone or in the
// whole window alike.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class BundlesRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;
  using Base::scratch_;

  BundlesRepoTestOn() {
    repo_.CommitFile("a.txt", "a\n", "base");
    repo_.Git({"tag", "v1.0"});
    repo_.Git({"branch", "topic"});
    repo_.CommitFile("b.txt", "b\n", "second");
    other_.CommitFile("mine.txt", "mine\n", "unrelated");
  }

  // Exports the shown repository with the scope and returns the written path.
  std::string exportAs(const std::string& scope, const std::string& file) {
    app_->ExportBundle();
    EXPECT_TRUE(app_->bundleExportOpen);
    app_->bundleScope = scope;
    const std::string dest = scratch_.Join(file);
    host_.saveFileAnswer = dest;
    app_->exportBundleNow();
    EXPECT_FALSE(app_->bundleExportOpen);
    EXPECT_TRUE(app_->bundleExportBusy);
    host_.Drain();
    EXPECT_FALSE(app_->bundleExportBusy);
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(app_->toastMsg(), locales::WorkbenchBundleSaved(dest));
    return dest;
  }

  std::string refOf(const testing::TempRepo& r, const std::string& ref) {
    return testing::RunGit(r.Root(), {"rev-parse", "--verify", "--quiet", ref}).Stdout;
  }

  testing::TempRepo repo_;
  testing::TempRepo other_;
};

}  // namespace larkspire::views
