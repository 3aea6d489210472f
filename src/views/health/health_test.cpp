// The repository-health dialog's rules: the doctor's texts, groups and
// copied report, staleness on a fake clock, the counted maintenance tasks,
// and the scan's states over a real repository (cancel, retry, a repair).

#include <gtest/gtest.h>

#include <algorithm>
#include <typeindex>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/batch/confirms.h"
#include "views/framework/format.h"
#include "views/health/confirms.h"
#include "views/health/health_fixture.h"
#include "views/health/health_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Detail and Items keep their defaults; the cases that need them fill them in afterwards.
model::DoctorFinding finding(std::string check, std::string severity, std::string code,
                             int64_t count = 0) {
  model::DoctorFinding f;
  f.Check = std::move(check);
  f.Severity = std::move(severity);
  f.Code = std::move(code);
  f.Count = count;
  return f;
}

TEST(DoctorTexts, FindingSentencesFollowTheirCode) {
  struct Case {
    model::DoctorFinding f;
    std::string want;
  };
  model::DoctorFinding loose = finding("objects", "info", "objects.loose", 412);
  loose.Detail = "1.20 MiB";
  // check.failed builds its sentence from the check's label, here that of "refs". A code without a
  // sentence, such as "made.up", is shown as it is.
  model::DoctorFinding failed = finding("refs", "warning", "check.failed");
  const std::vector<Case> cases = {
      {finding("fsck", "danger", "fsck.problems", 3), "fsck reported 3 problem(s)"},
      {loose, "412 loose objects · 1.20 MiB"},
      {finding("branches", "info", "branches.merged", 2),
       "2 local branches already merged into HEAD"},
      {finding("clone", "info", "clone.shallow"), "Shallow clone: history is truncated"},
      {failed, "Remote-tracking refs check failed"},
      {finding("x", "info", "made.up"), "made.up"},
  };
  for (const Case& c : cases) EXPECT_EQ(doctorFindingText(c.f), c.want) << c.f.Code;

  // 2 << 20 is 2097152 bytes. The expected text goes through formatBytes, so this line tests the
  // two blanks and the name, not how sizes are written.
  EXPECT_EQ(doctorItemText({"big.bin", 2 << 20}), formatBytes(2 << 20) + "  big.bin");
  EXPECT_EQ(doctorItemText({"empty.bin", 0}), "empty.bin");
  EXPECT_EQ(doctorActionLabel("prune-remote"), "Prune");
  // The fallbacks for unknown input differ: an action gives an empty label, a severity gives "OK",
  // and a check gives its own name.
  EXPECT_EQ(doctorActionLabel("reboot"), "");
  EXPECT_EQ(doctorSeverityLabel("whatever"), "OK");
  EXPECT_EQ(doctorCheckLabel("other"), "other");
}

TEST(DoctorGroups, FixedCheckOrderWorstSeverityAndUnknownChecksLeftOut) {
  model::DoctorReport r;
  r.Findings = {
      finding("untracked", "info", "worktree.untracked-large", 1),
      finding("objects", "warning", "objects.garbage", 2),
      finding("nowhere", "danger", "x"),
      finding("objects", "danger", "objects.packable", 5),
      finding("objects", "warning", "objects.loose", 7),
      finding("fsck", "info", "fsck.problems", 1),
  };
  const auto groups = doctorGroups(r);
  // Six findings make three groups: "nowhere" is not in the fixed order and is dropped, even
  // though its severity is danger.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].check, "fsck");
  EXPECT_EQ(groups[1].check, "objects");
  EXPECT_EQ(groups[1].worst, "danger");
  // These are positions in the whole Findings list, not within the group: the "objects" findings
  // stand at 1, 3 and 4, with the dropped "nowhere" at 2 between them.
  EXPECT_EQ(groups[1].findings, (std::vector<size_t>{1, 3, 4}));
  EXPECT_EQ(groups[2].check, "untracked");
  EXPECT_EQ(groups[2].worst, "info");

  // An unknown severity never outranks "ok"; ties keep the earlier.
  r.Findings = {finding("lfs", "odd", "lfs.used"), finding("lfs", "ok", "lfs.used")};
  // "odd" and "ok" both rank 0, which does not beat the "ok" a group starts with.
  EXPECT_EQ(doctorGroups(r)[0].worst, "ok");
}

TEST(DoctorReport, CopiedTextLinesInReportOrder) {
  model::DoctorReport clean;
  EXPECT_EQ(doctorReportTextOf("demo", clean, "Jan 2"),
            "Repository health: demo\nScanned Jan 2\nNo problems found.");

  // Covers the optional lines: Limited adds the sentence with the Scanned count, an item gets an
  // indented line with its size, and the detail of a failed check gets an indented line of its own
  // instead of joining the sentence.
  model::DoctorReport r;
  r.Limited = true;
  r.Scanned = 50000;
  model::DoctorFinding large = finding("largest", "warning", "objects.large", 1);
  large.Items = {{"assets/big.bin", 2 << 20}};
  model::DoctorFinding failed = finding("lfs", "warning", "check.failed");
  failed.Detail = "git-lfs: exit 2";
  r.Findings = {large, failed};
  EXPECT_EQ(doctorReportTextOf("demo", r, "Jan 2"),
            "Repository health: demo\nScanned Jan 2\n"
            "Object scan stopped at 50000 objects; large-object results may be "
            "incomplete.\n"
            "Warning · Largest objects: 1 large blobs (at least 1 MiB)\n"
            "  - " +
                formatBytes(2 << 20) +
                "  assets/big.bin\n"
                "Warning · Git LFS: Git LFS check failed\n"
                "  - git-lfs: exit 2");
}

// The limit is exclusive: an age of 300 s is still fresh and 301 s is stale. The last case shows
// that without a loaded scan neither the mark nor an age of 1000 s counts.
TEST(DoctorStale, AScanGoesStaleAfterFiveMinutesOrAFailure) {
  const base::Time at = base::Time::FromUnix(1'700'000'000, 0);
  struct Case {
    const char* name;
    bool loaded, stale;
    int64_t age;
    bool want;
  };
  const std::vector<Case> cases = {
      {"299 s", true, false, 299, false},          {"exactly 300 s", true, false, 300, false},
      {"301 s", true, false, 301, true},           {"marked after a failure", true, true, 1, true},
      {"nothing shown", false, true, 1000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doctorStaleAt(c.loaded, c.stale, at, base::Time::FromUnix(1'700'000'000 + c.age, 0)),
              c.want)
        << c.name;
  }
}

// The inherited SetUp has committed one file and opened the repository, so a test starts with
// gitRepo set and the dialog closed.
class HealthAppTest : public HealthAppTestOn<GitPartTest<HealthPart, registerHealth>> {};

// Started tasks wait in the host until RunOne or Drain, which lets the test look at the count
// between two completions.
TEST_F(HealthAppTest, EachMaintenanceTaskCountsUntilItsOwnCompletion) {
  app_->openMaintenance();
  // The statistics read that opening starts must finish first, or the busy check would refuse the
  // fsck below.
  host_.Drain();
  ASSERT_EQ(app_->maintenanceBusy(), 0);

  app_->runRepoFSCK();
  // loadRepoStats has no busy check, so it is the call that can overlap the fsck and bring the
  // count to 2.
  app_->loadRepoStats();  // a refresh during fsck
  EXPECT_EQ(app_->maintenanceBusy(), 2);
  ASSERT_TRUE(host_.RunOne());  // fsck ends first; the statistics read still runs
  EXPECT_EQ(app_->maintenanceBusy(), 1);
  EXPECT_TRUE(app_->maintenanceRan);
  EXPECT_FALSE(app_->maintenanceActionsAllowed());
  // Both are refused because the statistics read still counts as 1. The single fsck found below is
  // the earlier one.
  app_->runRepoGC();
  app_->runRepoFSCK();
  EXPECT_EQ(started("git.maintenance.gc"), 0u);
  EXPECT_EQ(started("git.maintenance.fsck"), 1u);

  host_.Drain();
  EXPECT_EQ(app_->maintenanceBusy(), 0);
  app_->runRepoGC();
  // Also runs what the gc's completion starts: a new statistics read and, as the dialog is open, a
  // new scan.
  host_.Drain();
  EXPECT_EQ(started("git.maintenance.gc"), 1u);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMaintenanceGCDone());
  EXPECT_EQ(app_->maintenanceBusy(), 0);
}

TEST_F(HealthAppTest, ScanShowsCleanAndGoesStaleWithTheClock) {
  base::Time now = base::Time::FromUnix(1'800'000'000, 0);
  // The lambda holds a reference, so assigning to now moves the part's clock.
  app_->healthClock = [&now] { return now; };
  app_->openMaintenance();
  EXPECT_EQ(app_->doctorHeader(), DoctorHeader::Scanning);
  EXPECT_EQ(app_->doctorBody(), DoctorBody::Loading);
  host_.Drain();
  ASSERT_TRUE(app_->doctorLoaded);
  EXPECT_EQ(app_->doctorBody(), DoctorBody::Clean);
  // The scan's own time; the test's clock moves from there.
  const base::Time at = app_->doctorAt;
  now = at.Add(std::chrono::seconds(300));
  EXPECT_EQ(app_->doctorHeader(), DoctorHeader::Scanned);
  now = at.Add(std::chrono::seconds(301));
  EXPECT_EQ(app_->doctorHeader(), DoctorHeader::Stale);

  // Copying needs a loaded report, not a fresh one: the header is Stale at this point.
  app_->copyDoctorReport();
  ASSERT_FALSE(host_.copied.empty());
  // Only the ending is compared, as the lines before it hold the repository's name and the scan's
  // time.
  EXPECT_TRUE(host_.copied.back().ends_with("\nNo problems found."));
}

// The dialog is never opened here, so no scan runs and doctorBusy stays false; only maintenance
// tasks can hold an action back.
TEST_F(HealthAppTest, RepairActionsAskOrRunAndWaitForBusyTasks) {
  struct Case {
    const char* name;
    std::string action, ref;
    bool busy;
    std::type_index confirm;  // the confirmation asked; void for none
    std::string task;         // the task started; empty for none
  };
  const std::vector<Case> cases = {
      {"gc asks first", "gc", "", false, typeid(health::ConfirmRunGC), ""},
      {"fsck runs at once", "fsck", "", false, typeid(void), "git.maintenance.fsck"},
      {"prune names its remote", "prune-remote", "origin", false,
       typeid(health::ConfirmDoctorPruneRemote), ""},
      {"prune without a remote", "prune-remote", " ", false, typeid(void), ""},
      {"delete merged asks", "delete-merged", "", false, typeid(batch::ConfirmDeleteMergedBranches),
       ""},
      {"unknown action", "reboot", "", false, typeid(void), ""},
      {"nothing while a maintenance task runs", "gc", "", true, typeid(void), ""},
  };
  for (const Case& c : cases) {
    // Dismisses the confirmation of the previous case, which would otherwise be taken for this
    // one's.
    app_->confirmCancel();
    app_->settleConfirm();
    if (c.busy) app_->runRepoFSCK();  // runs until the next drain
    // Counted after the fsck that makes the part busy, so that task is not mistaken for one the
    // action started.
    const size_t tasks = host_.tasks.size();
    app_->doctorAction(c.action, c.ref);
    EXPECT_EQ(app_->confirmType(), c.confirm) << c.name;
    // Holds only for the prune case, where the remote must reach the confirmation unchanged.
    if (const auto* prune = app_->confirming<health::ConfirmDoctorPruneRemote>()) {
      EXPECT_EQ(prune->remote, c.ref) << c.name;
    }
    const std::string started = host_.tasks.size() > tasks ? host_.tasks.back() : std::string();
    EXPECT_EQ(started, c.task) << c.name;
    // Finishes whatever this case started, so the next one begins with a busy count of 0.
    host_.Drain();
  }
}

TEST_F(HealthAppTest, SwitchingRepositoryDropsALateScanAndTheCount) {
  app_->openMaintenance();
  // The closed event reaches resetHealth through the handler that registerHealth adds.
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->maintenanceOpen);
  // The count is 0 before anything is drained: an outdated load stops counting at once, though its
  // task has yet to run.
  EXPECT_EQ(app_->maintenanceBusy(), 0);
  host_.Drain();
  // The tasks started by the opening may finish now, but a late report must not fill the state
  // that was just reset.
  EXPECT_FALSE(app_->doctorLoaded);
  EXPECT_EQ(app_->maintenanceBusy(), 0);
}

TEST_F(HealthAppTest, AScanThatLandsForAnotherRepositoryIsDropped) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "o");
  // Opened through the service, not the window, so that the window still shows the first
  // repository when the scan starts.
  auto shown = svc_.git->Open(base::Context::Background(), other.Root());
  ASSERT_TRUE(shown);
  app_->openMaintenance();  // the scan completes only after the switch
  // The window shows the other repository before the dialog hears of it.
  app_->gitRepo = *shown;
  host_.Drain();
  EXPECT_FALSE(app_->doctorLoaded) << "no scan of the other repository shows";
  // The dropped scan must not show up as a failure either.
  EXPECT_TRUE(app_->doctorErr.empty());
}

}  // namespace
}  // namespace larkspire::views
