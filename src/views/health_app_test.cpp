// Repository health in the whole window: a merged-branch finding repaired
// through the batch delete, after which the scan repeats; a first scan
// cancelled while the repository opens shows the scan cancelled, and Retry
// scans.

#include <gtest/gtest.h>

#include <algorithm>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/batch/confirms.h"
#include "views/framework/format.h"
#include "views/git_app_fixture.h"
#include "views/health/health_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class DeferredHealthTest : public GitAppTest {
 protected:
  DeferredHealthTest() : GitAppTest(FakeHost::Run::Deferred) {}
  testing::TempRepo repo_;
};

TEST_F(DeferredHealthTest, CancellingTheFirstScanShowsScanCancelledThenRetryScans) {
  repo_.CommitFile("a.txt", "a\n", "first");
  app_->openRepo(repo_.Root());
  host_.Drain();
  app_->openMaintenance();
  app_->cancelDoctorScan();
  EXPECT_TRUE(app_->doctorBusy);  // until the cancelled task reports
  host_.Drain();
  EXPECT_FALSE(app_->doctorBusy);
  EXPECT_EQ(app_->doctorErr, L::WorkbenchDoctorCancelled());
  EXPECT_EQ(app_->doctorBody(), DoctorBody::Nothing);
  EXPECT_EQ(app_->doctorHeader(), DoctorHeader::None);
  EXPECT_FALSE(app_->doctorStale);

  app_->refreshDoctor();  // Retry
  host_.Drain();
  EXPECT_TRUE(app_->doctorErr.empty());
  EXPECT_EQ(app_->doctorBody(), DoctorBody::Clean);

  // A cancelled re-scan keeps the findings, marked stale.
  app_->loadRepoDoctor();
  app_->cancelDoctorScan();
  host_.Drain();
  EXPECT_EQ(app_->doctorBody(), DoctorBody::Clean);
  EXPECT_EQ(app_->doctorHeader(), DoctorHeader::Stale);
  EXPECT_EQ(app_->doctorErr, L::WorkbenchDoctorCancelled());
}

class HealthAppWindowTest : public HealthAppTestOn<GitAppTest> {};

TEST_F(HealthAppWindowTest, AMergedBranchFindingIsRepairedAndTheScanRepeats) {
  repo_.Git({"branch", "done"});
  repo_.CommitFile("b.txt", "b\n", "second");
  app_->openMaintenance();
  host_.Drain();
  const auto& fs = app_->doctorReport.Findings;
  auto merged =
      std::find_if(fs.begin(), fs.end(), [](const auto& f) { return f.Code == "branches.merged"; });
  ASSERT_NE(merged, fs.end());
  ASSERT_EQ(merged->Action, "delete-merged");

  app_->doctorAction(merged->Action, merged->ActionRef);
  EXPECT_TRUE(app_->confirming<batch::ConfirmDeleteMergedBranches>());
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(repo_.Git({"branch", "--list", "done"}), "");
  EXPECT_GE(started("git.doctor.scan"), 2u);
  for (const auto& f : app_->doctorReport.Findings) EXPECT_NE(f.Code, "branches.merged");
}

}  // namespace
}  // namespace larkspire::views
