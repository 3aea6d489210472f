// The reads the program runs on its own (the status refresh and its line
// counts, the diff shown, the counts, the workspace overview) never take the
// index lock: a command typed in a terminal at that moment must not fail with
// "index.lock exists", and the index is never rewritten under the user. The
// one exception is a status read after many files were touched: it writes
// their refreshed facts back, taking the lock only at its end and only when
// it is free, so that later reads need not read every file again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/strings.h"
#include "service/service_fixture.h"
#include "testing/git_command_log.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;

// What identifies one version of a file: a rewrite renames a new file over it.
struct fileIdentity {
  ino_t inode = 0;
  int64_t mtimeNs = 0;
  friend bool operator==(const fileIdentity&, const fileIdentity&) = default;
};

fileIdentity identityOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Gives a file a new modification time without changing its content, as an
// editor saving it unchanged does: git sees its recorded times out of date.
void touchLater(const std::string& path, int seconds) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

class ReadsTakeNoLockTest : public ::testing::Test {
 protected:
  ReadsTakeNoLockTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    repo_.CommitFile("a.txt", "a\n", "a");
    repo_.CommitFile("b.txt", "b\n", "b");
    // Large enough that rehashing it after a new time takes a while.
    repo_.CommitFile("same.txt", std::string(8 << 20, 's'), "same");
    // The user's own settings that make git write the index as it reads.
    repo_.Git({"config", "diff.autoRefreshIndex", "true"});
    repo_.Git({"config", "core.untrackedCache", "true"});
    repo_.Write("a.txt", "a\nstaged\n");
    repo_.Git({"add", "a.txt"});
    repo_.Write("b.txt", "b\nedited\n");
    repo_.Write("new.txt", "new\n");
    svc_ = NewTestService(nullptr, nullptr, {});
    auto opened = svc_.git->Open(ctx_, repo_.Root());
    EXPECT_THAT(opened, testing::IsOk());
    if (opened) id_ = opened->ID;
  }

  // One refresh as the window runs it: the status, its line counts and the
  // selected file's diff on both sides.
  void refresh() {
    auto wt = svc_.git->Status(ctx_, id_);
    ASSERT_THAT(wt, testing::IsOk());
    auto stats = svc_.git->EnrichChangeStats(ctx_, id_, wt->Changes);
    ASSERT_THAT(stats.Err, testing::IsOk());
    for (const bool staged : {false, true}) {
      model::DiffRequest req;
      req.RepoID = id_;
      req.Path = staged ? "a.txt" : "b.txt";
      req.Staged = staged;
      req.Context = -1;
      ASSERT_THAT(svc_.git->Diff(ctx_, req), testing::IsOk());
    }
  }

  base::Context ctx_ = base::Context::Background();
  testing::GitCommandLog log_;  // before the service, which then runs it
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::TempRepo repo_;
  TestService svc_;
  std::string id_;
};

TEST_F(ReadsTakeNoLockTest, RefreshCountsAndOverviewNeitherLockNorRewriteTheIndex) {
  // Files whose times changed since the index recorded them: a read that
  // refreshes the index would write it now.
  touchLater(repo_.Path("same.txt"), 5);
  touchLater(repo_.Path("a.txt"), 5);
  const fileIdentity index = identityOf(repo_.Path(".git/index"));
  const size_t from = log_.count();

  refresh();
  ASSERT_THAT(svc_.git->PrimeStagedCounts(ctx_, id_, {"a.txt"}), testing::IsOk());
  ASSERT_THAT(svc_.git->Branches(ctx_, id_), testing::IsOk());
  ASSERT_THAT(svc_.git->BranchCount(ctx_, id_, "HEAD"), testing::IsOk());
  ASSERT_THAT(svc_.git->Stashes(ctx_, id_), testing::IsOk());
  auto overview = svc_.git->WorkspaceOverview(ctx_, {repo_.Root()}, 30);
  ASSERT_THAT(overview, testing::IsOk());
  ASSERT_EQ(overview->size(), 1u);
  EXPECT_EQ((*overview)[0].Error, "");

  const std::vector<std::string> ran = log_.since(from);
  auto ranLike = [&](std::string_view start) {
    return std::ranges::any_of(ran, [&](const std::string& l) { return l.starts_with(start); });
  };
  EXPECT_TRUE(ranLike("status") && ranLike("diff --numstat") && ranLike("diff --no-color"))
      << "the refresh paths ran:\n"
      << ::testing::PrintToString(ran);
  EXPECT_EQ(log_.takingOptionalLocks(from), std::vector<std::string>{});
  EXPECT_EQ(identityOf(repo_.Path(".git/index")), index) << "the index was rewritten";
  EXPECT_FALSE(fs::exists(repo_.Path(".git/index.lock")));
}

// A terminal's add and commit while the program refreshes again and again,
// with an editor saving a file unchanged before each refresh.
TEST_F(ReadsTakeNoLockTest, OutsideAddAndCommitSucceedWhileTheProgramRefreshes) {
  std::atomic<bool> done = false;
  std::thread refresher([&] {
    for (int n = 1; !done; ++n) {
      touchLater(repo_.Path("same.txt"), n);
      refresh();
    }
  });
  std::vector<std::string> failures;
  for (int i = 0; i < 40 && failures.empty(); ++i) {
    const std::string name = "outside" + std::to_string(i) + ".txt";
    repo_.Write(name, std::to_string(i) + "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", "--", name},
          std::vector<std::string>{"commit", "-q", "-m", name, "--", name}}) {
      const testing::GitRun run = testing::RunGit(repo_.Root(), args);
      if (run.ExitStatus != 0) {
        failures.push_back(args[0] + ": " + run.Stderr);
        break;
      }
    }
  }
  done = true;
  refresher.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
}

// Paths under many/ whose facts in the index no longer match their files:
// what every status read compares by content until the index is written.
std::vector<std::string> staleEntries(const testing::TempRepo& repo) {
  return base::Fields(repo.Git({"diff-files", "--name-only", "--", "many"}));
}

class IndexWarmthTest : public ReadsTakeNoLockTest {
 protected:
  static constexpr int kTouched = 150;

  IndexWarmthTest() {
    for (int i = 0; i < kTouched; ++i) {
      repo_.Write("many/f" + std::to_string(i) + ".txt", "file " + std::to_string(i) + "\n");
    }
    repo_.Git({"add", "many"});
    repo_.Git({"commit", "-q", "-m", "many", "--", "many"});
  }

  // The files' content unchanged, their times an hour back: a build or a
  // tool's checkout.
  void touchAll() {
    for (int i = 0; i < kTouched; ++i) {
      const std::string path = repo_.Path("many/f" + std::to_string(i) + ".txt");
      fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    }
  }
  // The index last written half an hour ago: no command of the user's is at
  // work on it.
  void quietIndex() {
    const std::string index = repo_.Path(".git/index");
    fs::last_write_time(index, fs::last_write_time(index) - std::chrono::minutes(30));
  }
};

TEST_F(IndexWarmthTest, AReadAfterAMassTouchWritesTheFactsBackOnce) {
  touchAll();
  quietIndex();
  ASSERT_EQ(staleEntries(repo_).size(), size_t{kTouched});
  const size_t from = log_.count();

  refresh();
  EXPECT_EQ(staleEntries(repo_), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(repo_.Path(".git/index.lock")));
  // The staged, unstaged and untracked changes are read as before.
  auto wt = svc_.git->Status(ctx_, id_);
  ASSERT_THAT(wt, testing::IsOk());
  std::vector<std::string> changed;
  for (const model::Change& c : wt->Changes) changed.push_back(c.Path);
  EXPECT_EQ(changed, (std::vector<std::string>{"a.txt", "b.txt", "new.txt"}));
  const std::vector<std::string> locking = log_.takingOptionalLocks(from);
  ASSERT_EQ(locking.size(), 1u) << ::testing::PrintToString(locking);
  EXPECT_TRUE(locking[0].starts_with("status")) << locking[0];
}

TEST_F(IndexWarmthTest, TheFactsWaitUntilTheUsersCommandHasLeftTheLock) {
  touchAll();
  quietIndex();
  const std::string lock = repo_.Path(".git/index.lock");
  repo_.Write(".git/index.lock", "the user's index\n");
  const fileIdentity index = identityOf(repo_.Path(".git/index"));
  const size_t from = log_.count();

  refresh();
  refresh();
  EXPECT_EQ(log_.takingOptionalLocks(from), std::vector<std::string>{});
  EXPECT_EQ(identityOf(repo_.Path(".git/index")), index);
  EXPECT_EQ(base::ReadFile(lock).value_or(""), "the user's index\n");

  fs::remove(lock);
  refresh();
  EXPECT_EQ(staleEntries(repo_), std::vector<std::string>{});
}

}  // namespace
}  // namespace larkspire::service
