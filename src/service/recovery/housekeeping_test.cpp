// Snapshot housekeeping over real repositories: what the budget takes when a
// repository is opened again, and what it never takes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/file.h"
#include "service/recovery/recovery_fixture.h"
#include "service/recovery/snapshot_store.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using namespace std::chrono_literals;
using ::larkspire::testing::IsOk;

constexpr int64_t kKiB = 1024;

// Moves the recorded creation of a snapshot back by age.
void age(SnapshotStore& store, const std::string& id, std::chrono::hours by) {
  ASSERT_OK_AND_ASSIGN(auto meta, store.readSnapshot(id));
  meta.CreatedAt = base::Time::Now().Add(-by);
  ASSERT_FALSE(store.writeSnapshotMeta(meta));
}

// Two untracked files of 2 KiB discarded one after the other, a and then b,
// so b's snapshot is the newest of the repository; then the repository is
// opened again under a budget.
TEST(ServiceHousekeepingTest, TheBudgetTakesOnlyOlderSnapshotsAndNeverForOrphans) {
  struct Case {
    std::string name;
    int64_t budget;
    int aged;             // how many of the two snapshots are older than the grace, a first
    int64_t orphanBytes;  // a payload a killed save left, still young
    bool aKept;
  } cases[] = {
      {"both young, together over the budget", 1 * kKiB, 0, 0, true},
      {"both older, the newest alone over the budget", 1 * kKiB, 2, 0, false},
      {"an older one past the budget", 3 * kKiB, 1, 0, false},
      {"an older one within the budget beside a young orphan", 5 * kKiB, 1, 10 * kKiB, true},
  };
  const base::Context ctx = base::Context::Background();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir data;
    testing::TempRepo repo;
    repo.Write("keep.txt", "committed\n");
    repo.Commit("base");
    const std::string a(2 * kKiB, 'a'), b(2 * kKiB, 'b');
    repo.Write("a.bin", a);
    repo.Write("b.bin", b);
    ASSERT_OK_AND_ASSIGN(auto db, store::DB::Open(ctx, data.Join("app.db")));
    TestService svc = NewTestService(nullptr, db, {}, {}, {.Bytes = c.budget});
    ASSERT_OK_AND_ASSIGN(auto opened, svc.git->Open(ctx, repo.Root()));

    ASSERT_OK_AND_ASSIGN(auto snapA, svc.git->Discard(ctx, opened.ID, "a.bin"));
    ASSERT_OK_AND_ASSIGN(auto snapB, svc.git->Discard(ctx, opened.ID, "b.bin"));
    if (c.aged >= 1) age(svc.snapshots(), snapA.ID, 3h);
    if (c.aged >= 2) age(svc.snapshots(), snapB.ID, 2h);
    if (c.orphanBytes > 0) {
      ASSERT_FALSE(base::WriteFileAtomic(svc.snapshots().snapshotDir() + "/42.file",
                                         std::string(static_cast<size_t>(c.orphanBytes), 'o'),
                                         0600));
    }

    ASSERT_THAT(svc.git->Open(ctx, repo.Root()), IsOk());
    ASSERT_OK_AND_ASSIGN(auto listed, svc.git->Snapshots(opened.ID));
    std::vector<std::string> ids;
    for (const auto& s : listed) ids.push_back(s.ID);
    std::vector<std::string> want = {snapB.ID};
    if (c.aKept) want.push_back(snapA.ID);
    EXPECT_EQ(ids, want);
    for (const std::string& id : ids) EXPECT_THAT(svc.git->Restore(ctx, opened.ID, id), IsOk());
    EXPECT_TRUE(repo.Read("b.bin") == b) << "b.bin is not back";
    if (c.aKept) {
      EXPECT_TRUE(repo.Read("a.bin") == a) << "a.bin is not back";
    }
  }
}

}  // namespace
}  // namespace larkspire::service
