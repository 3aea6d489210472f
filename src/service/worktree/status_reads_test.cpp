// The change list's reads of one repository never pile up: one status read
// at a time, and a newer statistics pass cancels the one that runs. Git runs
// behind a wrapper that counts its own live status and numstat children and
// holds each one until the test releases it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>

#include "apperr/error.h"
#include "service/core/repo_state.h"
#include "service/service_fixture.h"
#include "testing/fake_exec.h"
#include "testing/wait.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

class StatusReadsTest : public ::testing::Test {
 protected:
  StatusReadsTest() {
    repo_.CommitFile("a.txt", "a\n", "base");
    repo_.CommitFile("b.txt", "b\n", "base");
    repo_.Write("a.txt", "a\nmore\n");
    repo_.Write("b.txt", "b\nstaged\n");
    repo_.Git({"add", "b.txt"});
    auto r = git_->Open(ctx_, repo_.Root());
    EXPECT_THAT(r, IsOk());
    id_ = r->ID;
    st_ = *svc_.repos().state(id_);
    holdGit();
  }

  // Puts the wrapper in front of the real git: a status or numstat child
  // writes how many of its kind are alive (its own pid files whose process
  // still runs), then waits for the release file (at most half a minute, so
  // a failed test ends).
  void holdGit() {
    const std::string real = st_->runner.Path;
    const std::string d = dir_.Path();
    st_->runner.Path = testing::FakeExecutable(d, "git", R"(d=')" + d + R"('
kind=
case " $* " in
  *" status "*) kind=status ;;
  *" --numstat "*) case " $* " in *" --cached "*) kind=cached ;; *) kind=worktree ;; esac ;;
esac
[ -z "$kind" ] && exec ')" + real + R"(' "$@"
: > "$d/live.$kind.$$"
n=0
for f in "$d"/live.$kind.*; do kill -0 "${f##*.}" 2>/dev/null && n=$((n+1)); done
echo $n >> "$d/peak.$kind"
i=0
while [ ! -e "$d/release" ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done
')" + real + R"(' "$@"
rc=$?
rm -f "$d/live.$kind.$$"
exit $rc)");
  }

  // How many children of kind ran at once at most; 0 when none ran.
  int peak(const std::string& kind) const {
    std::ifstream in(dir_.Join("peak." + kind));
    int most = 0;
    for (int n; in >> n;) most = std::max(most, n);
    return most;
  }
  bool started(const std::string& kind) const { return peak(kind) > 0; }
  void release() const { std::ofstream(dir_.Join("release")); }
  // Holds the children started from now on, their counts begun afresh.
  void hold() const {
    for (const char* f : {"release", "peak.status", "peak.cached", "peak.worktree"}) {
      std::remove(dir_.Join(f).c_str());
    }
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.Path().c_str()};
  TestService svc_ = NewTestService(nullptr, nullptr, {});
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo repo_;
  testing::TempDir dir_;
  std::string id_;
  std::shared_ptr<repoState> st_;
};

TEST_F(StatusReadsTest, ASecondStatusReadWaitsForTheOneRunning) {
  auto first = std::async(std::launch::async, [&] { return git_->Status(ctx_, id_); });
  ASSERT_TRUE(testing::WaitUntil([&] { return started("status"); }));
  auto second = std::async(std::launch::async, [&] { return git_->Status(ctx_, id_); });
  // Either the second read queues behind the first or (wrongly) runs beside it.
  ASSERT_TRUE(
      testing::WaitUntil([&] { return st_->statusReads.waiting() == 1 || peak("status") > 1; }));
  release();
  for (auto* read : {&first, &second}) {
    auto wt = read->get();
    ASSERT_THAT(wt, IsOk());
    EXPECT_EQ(wt->Changes.size(), 2u);
  }
  EXPECT_EQ(peak("status"), 1);

  // A caller that gives up while it waits leaves without running git.
  hold();
  auto held = std::async(std::launch::async, [&] { return git_->Status(ctx_, id_); });
  ASSERT_TRUE(testing::WaitUntil([&] { return started("status"); }));
  auto [gaveUp, cancel] = base::WithCancel(ctx_);
  auto waiting = std::async(std::launch::async, [&, c = gaveUp] { return git_->Status(c, id_); });
  ASSERT_TRUE(testing::WaitUntil([&] { return st_->statusReads.waiting() == 1; }));
  cancel();
  auto dropped = waiting.get();
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(apperr::CodeOf(dropped.error()), apperr::codes::Cancelled);
  release();
  EXPECT_THAT(held.get(), IsOk());
}

TEST_F(StatusReadsTest, ANewerStatisticsPassCancelsTheOneRunning) {
  release();
  auto wt = git_->Status(ctx_, id_);
  ASSERT_THAT(wt, IsOk());
  hold();
  auto enrich = [&] { return git_->EnrichChangeStats(ctx_, id_, wt->Changes); };

  auto older = std::async(std::launch::async, enrich);
  ASSERT_TRUE(testing::WaitUntil([&] { return started("cached") && started("worktree"); }));
  auto newer = std::async(std::launch::async, enrich);
  // Either the older pass ends, cancelled, or (wrongly) both run side by side.
  ASSERT_TRUE(testing::WaitUntil([&] {
    return older.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
           peak("cached") > 1;
  }));
  release();
  const model::EnrichedChanges superseded = older.get();
  const model::EnrichedChanges kept = newer.get();
  EXPECT_EQ(apperr::CodeOf(superseded.Err), apperr::codes::Cancelled);
  ASSERT_EQ(kept.Err, nullptr);
  ASSERT_EQ(kept.Changes.size(), 2u);
  for (const model::Change& c : kept.Changes) EXPECT_EQ(c.Additions, 1) << c.Path;
  EXPECT_EQ(peak("cached"), 1);
  EXPECT_EQ(peak("worktree"), 1);
}

}  // namespace
}  // namespace larkspire::service
