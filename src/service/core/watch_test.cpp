#include "service/core/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/repo_change.h"
#include "model/staging.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Side { WorkTree, Git };

// Probe files, made before a repository is watched. Touching one is a single
// event of its watcher, read after every earlier event of that watcher: in
// the work tree a change like any other (its watcher reports the folder
// "probe"), in the Git folder a lock file whose writing is no change.
constexpr std::string_view kTreeProbe = "probe/mark";
constexpr std::string_view kGitProbe = ".git/probe/HEAD.lock";

void plantProbes(const testing::TempRepo& repo) {
  repo.Write(kTreeProbe, "");
  repo.Write(kGitProbe, "");
}

TEST(ServiceWatchFilterTest, WorkTreeFilter) {
  struct Case {
    std::string path;
    bool isDir;
    bool ignored;
  } cases[] = {
      {"", true, false},
      {".", true, false},
      {"src/main.cpp", false, false},
      {".git", true, true},
      {".git/index", false, true},
      {"./.git/HEAD", false, true},
      {"sub/.git/HEAD", false, false},  // a nested repository is work tree
      {"node_modules", true, true},
      {"a/b/node_modules/x/y.js", false, true},
      {"build/out.o", false, true},
      {"app/.venv/lib", true, true},
      {"target", true, true},
      {"__pycache__/m.pyc", false, true},
      {"building/x", false, false},
      {".DS_Store", false, true},
      {"deep/er/.DS_Store", false, true},
      {"deep/.DS_Store", true, false},  // a folder of that name is not
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watchWorktreeIgnored(c.path, c.isDir), c.ignored) << c.path;
  }
}

TEST(ServiceWatchFilterTest, GitFolderFilters) {
  struct Case {
    std::string path;
    bool isDir;
    bool ignored;
  } cases[] = {
      {"", true, false},
      {"HEAD", false, false},
      {"refs/heads/main", false, false},
      {"objects", true, true},
      {"objects/ab/cdef", false, true},
      {"lfs/objects/x", false, true},
      {"logs/HEAD", false, true},
      {"logsfoo", false, false},
      {".DS_Store", false, true},
      {"index", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(watchGitIgnored(c.path, c.isDir), c.ignored) << c.path;

  struct Event {
    std::string path, kind;
    bool ignored;
  } events[] = {
      {"/r/.git/index.lock", "create", true},  {"/r/.git/index.lock", "write", true},
      {"/r/.git/index.lock", "remove", false}, {"/r/.git/HEAD.lock", "rename", false},
      {"/r/.git/HEAD.lock", "hint", true},     {"/r/.git/refs/heads/x.lock", "create", false},
      {"/r/.git/index", "write", false},
  };
  for (const auto& e : events) {
    EXPECT_EQ(watchEventIgnored(e.path, e.kind), e.ignored) << e.path << " " << e.kind;
  }
}

// Builds a change from the letters of the kinds it touched: r(efs),
// i(ndex), w(orktree), o(peration), c(onfig), s(tashes).
model::RepoChange kinds(std::string_view letters) {
  model::RepoChange c;
  for (char k : letters) {
    c.refs |= k == 'r';
    c.index |= k == 'i';
    c.worktree |= k == 'w';
    c.operation |= k == 'o';
    c.config |= k == 'c';
    c.stashes |= k == 's';
  }
  return c;
}

std::string letters(const model::RepoChange& c) {
  std::string out;
  if (c.refs) out += 'r';
  if (c.index) out += 'i';
  if (c.worktree) out += 'w';
  if (c.operation) out += 'o';
  if (c.config) out += 'c';
  if (c.stashes) out += 's';
  return out;
}

TEST(ServiceWatchFilterTest, GitFolderPathsTellWhatChanged) {
  struct Case {
    std::string path;
    std::string_view want;
  } cases[] = {
      {"index", "i"},
      {"index.lock", "i"},  // removed: the command that held it ended
      {"./index", "i"},
      {"sharedindex.0123abcd", "i"},
      {"indexes", "w"},
      {"HEAD", "r"},
      {"HEAD.lock", "r"},
      {"ORIG_HEAD", "r"},
      {"FETCH_HEAD", "r"},
      {"packed-refs", "r"},
      {"refs", "r"},
      {"refs/heads/main", "r"},
      {"refs/heads/main.lock", "r"},
      {"refs/tags/v1", "r"},
      {"refs/remotes/origin/main", "r"},
      {"refs/stash", "s"},
      {"refs/stash.lock", "s"},
      {"refs/stashes-of-mine", "r"},
      {"MERGE_HEAD", "o"},
      {"MERGE_MSG", "o"},
      {"MERGE_MODE", "o"},
      {"CHERRY_PICK_HEAD", "o"},
      {"REVERT_HEAD", "o"},
      {"REBASE_HEAD", "o"},
      {"BISECT_LOG", "o"},
      {"BISECT_START", "o"},
      {"rebase-merge", "o"},
      {"rebase-merge/git-rebase-todo", "o"},
      {"rebase-apply/0001", "o"},
      {"sequencer/todo", "o"},
      {"config", "c"},
      {"config.lock", "c"},
      {"config.worktree", "c"},
      {"configs/x", "w"},
      {"info/exclude", "w"},
      {"info/sparse-checkout", "w"},
      {"COMMIT_EDITMSG", ""},
      {"", "riwocs"},  // the folder itself: events were lost
  };
  for (const auto& c : cases) EXPECT_EQ(letters(watchGitChange(c.path)), c.want) << c.path;
}

// A repository opened as the active one of a service, with every change
// callback counted per repository id.
class ServiceWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.CommitFile("a.txt", "a\n", "base");
    plantProbes(repo_);
    svc_ = NewTestService(nullptr, nullptr, {});
    git_ = svc_.git;
    git_->SetOnRepoChange(
        [this](const std::string& id, const model::WatchedRepoChange& c) { count(id, c.change); });
    id_ = open(repo_.Root());
  }

  // Stops the watcher before the counters it calls into go away.
  void TearDown() override { git_.reset(); }

  // Opens root as the active repository and waits until the watcher has
  // followed it.
  std::string open(const std::string& root) {
    git_->Activate(root);
    auto r = git_->Open(ctx_, root);
    EXPECT_THAT(r, IsOk());
    svc_.repos().settledWatch();
    return r ? r->ID : std::string();
  }

  void count(const std::string& id, const model::RepoChange& c) {
    std::lock_guard lock(mu_);
    ++calls_[id];
    touched_[id] |= c;
  }

  int calls(const std::string& id) {
    std::lock_guard lock(mu_);
    return calls_[id];
  }

  // What the calls for id have reported, all together, since the last forget.
  model::RepoChange touched(const std::string& id) {
    std::lock_guard lock(mu_);
    return touched_[id];
  }

  void forget() {
    std::lock_guard lock(mu_);
    calls_.clear();
    touched_.clear();
  }

  // The debounced calls the active watcher has made, reported or not.
  uint64_t watchCalls() {
    auto watch = svc_.repos().settledWatch();
    return watch ? watch->progress().calls : 0;
  }

  static repoWatchProgress::Reads readsOf(const repoWatchProgress& p, Side side) {
    return side == Side::WorkTree ? p.worktree : p.git;
  }

  // The events the active watcher has read from one side so far.
  uint64_t reads(Side side) {
    auto watch = svc_.repos().settledWatch();
    return watch ? readsOf(watch->progress(), side).events : 0;
  }

  // Touches repo's probe on one side and waits until the active watcher has
  // read it, and so everything written there before it, and no call is due
  // or under way: every call those writes cause has come.
  void settle(Side side, const testing::TempRepo& repo) {
    auto watch = svc_.repos().settledWatch();
    ASSERT_TRUE(watch) << "no repository is watched";
    const uint64_t before = readsOf(watch->progress(), side).events;
    const std::string probe = repo.Path(side == Side::WorkTree ? kTreeProbe : kGitProbe);
    fs::last_write_time(probe, fs::last_write_time(probe) + 1s);
    const std::string read = side == Side::WorkTree ? "probe" : "probe/HEAD.lock";
    EXPECT_TRUE(testing::WaitUntil([&] {
      const repoWatchProgress p = watch->progress();
      const repoWatchProgress::Reads r = readsOf(p, side);
      return r.events > before && r.lastPath == read && !p.busy;
    })) << "the watcher never read the probe";
  }
  void settle(Side side) { settle(side, repo_); }

  base::Context ctx_ = base::Context::Background();
  testing::TempRepo repo_;
  TestService svc_;
  std::shared_ptr<Git> git_;
  std::string id_;
  std::mutex mu_;
  std::map<std::string, int> calls_;
  std::map<std::string, model::RepoChange> touched_;
};

TEST_F(ServiceWatchTest, ABurstOfWritesGivesOneCall) {
  // Back to back, the probe last: no pause in the burst reaches the
  // debounce, however busy the machine.
  for (int i = 0; i < 20; ++i) {
    std::ofstream(repo_.Path("f" + std::to_string(i % 5) + ".txt")) << i;
  }
  settle(Side::WorkTree);
  EXPECT_EQ(calls(id_), 1);
}

TEST_F(ServiceWatchTest, IgnoredFoldersAndFilesCallNothing) {
  fs::create_directories(repo_.Path("node_modules/pkg/lib"));
  fs::create_directories(repo_.Path("web/build"));
  fs::create_directories(repo_.Path("deep/.venv"));
  settle(Side::WorkTree);
  EXPECT_EQ(calls(id_), 1);  // the folders themselves appearing, with the probe
  const uint64_t treeReads = reads(Side::WorkTree);
  const uint64_t gitReads = reads(Side::Git);
  // Written in place: an atomic write's temporary file beside ".DS_Store"
  // would be a change of its own.
  for (const char* rel :
       {"node_modules/pkg/lib/index.js", "web/build/out.o", "deep/.venv/cfg", "web/.DS_Store"}) {
    std::ofstream(repo_.Path(rel)) << "x";
  }
  settle(Side::WorkTree);
  EXPECT_EQ(reads(Side::WorkTree), treeReads + 1) << "nothing but the probe was seen";
  EXPECT_EQ(calls(id_), 2) << "the probe's own call alone";

  repo_.Git({"cat-file", "-t", "HEAD"});  // reads only
  settle(Side::Git);
  EXPECT_EQ(reads(Side::Git), gitReads + 1) << "nothing but the probe was seen";
  EXPECT_EQ(calls(id_), 2);
}

TEST_F(ServiceWatchTest, GitFolderLocksAndObjects) {
  const std::string lock = repo_.Path(".git/index.lock");
  { std::ofstream(lock) << "x"; }
  std::ofstream(repo_.Path(".git/objects/zz-test")) << "x";
  settle(Side::Git);
  EXPECT_EQ(calls(id_), 0) << "creating a lock or an object is no change";
  fs::remove(lock);
  settle(Side::Git);
  EXPECT_EQ(calls(id_), 1) << "removing the lock is";
  repo_.Git({"update-ref", "refs/heads/other", "HEAD"});
  settle(Side::Git);
  EXPECT_EQ(calls(id_), 2);
}

// A work-tree change is waited for as its call; settling then adds the
// probe's own call and nothing else.
TEST_F(ServiceWatchTest, RenameFromAnIgnoredFolderIsAChange) {
  fs::create_directories(repo_.Path("node_modules"));
  repo_.Write("node_modules/x.txt", "x");
  settle(Side::WorkTree);
  EXPECT_EQ(reads(Side::WorkTree), 1u) << "nothing but the probe was seen";
  EXPECT_EQ(calls(id_), 1);
  fs::rename(repo_.Path("node_modules/x.txt"), repo_.Path("x.txt"));
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 2; }, 5s));
  settle(Side::WorkTree);
  EXPECT_EQ(calls(id_), 3);
  fs::rename(repo_.Path("x.txt"), repo_.Path("node_modules/y.txt"));
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 4; }, 5s));
}

TEST_F(ServiceWatchTest, NewFoldersAreWatched) {
  fs::create_directories(repo_.Path("new/deeper"));
  repo_.Write("new/deeper/file.txt", "x");
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 1; }, 5s));
  settle(Side::WorkTree);
  EXPECT_EQ(calls(id_), 2);
  repo_.Write("new/deeper/file.txt", "changed later");
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 3; }, 5s));
}

TEST_F(ServiceWatchTest, TheWatcherFollowsTheActiveRepository) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "base");
  plantProbes(other);
  std::weak_ptr<repoWatch> first = svc_.repos().settledWatch();
  ASSERT_FALSE(first.expired());
  const std::string otherID = open(other.Root());
  EXPECT_TRUE(testing::WaitUntil([&] { return first.expired(); }))
      << "the first repository's watcher has ended";

  repo_.Write("a.txt", "changed");
  other.Write("b.txt", "changed");
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(otherID) == 1; }, 5s));
  settle(Side::WorkTree, other);
  EXPECT_EQ(calls(otherID), 2);  // the probe's own call
  EXPECT_EQ(calls(id_), 0) << "the first repository is no longer watched";

  // Activating the watched repository again keeps its watcher running.
  std::shared_ptr<repoWatch> watching = svc_.repos().settledWatch();
  git_->Activate(otherID);
  EXPECT_EQ(svc_.repos().settledWatch(), watching);
  other.Write("b.txt", "again");
  // One call at least: a machine slow enough to stall between the write's
  // open and its data may see two.
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(otherID) >= 3; }, 5s));
  settle(Side::WorkTree, other);
  const int watched = calls(otherID);

  // A plain folder stops the watcher.
  std::weak_ptr<repoWatch> stopped = std::exchange(watching, nullptr);
  testing::TempDir plain;
  open(plain.Path());
  EXPECT_EQ(svc_.repos().settledWatch(), nullptr);
  EXPECT_TRUE(testing::WaitUntil([&] { return stopped.expired(); })) << "the watcher has ended";
  other.Write("b.txt", "unwatched");
  EXPECT_EQ(calls(otherID), watched);
}

// Tab switches come faster than watchers start: each Activate returns at
// once, the watcher ends up on the last one, and no watcher of an earlier
// one is left running or calls.
TEST_F(ServiceWatchTest, QuickSwitchesLeaveOneWatcherOnTheLastRepository) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "base");
  plantProbes(other);
  const std::string otherID = open(other.Root());
  std::weak_ptr<repoWatch> before = svc_.repos().settledWatch();
  for (int i = 0; i < 5; ++i) {
    git_->Activate(id_);
    git_->Activate(otherID);
  }
  git_->Activate(id_);
  std::shared_ptr<repoWatch> watching = svc_.repos().settledWatch();
  ASSERT_TRUE(watching);
  EXPECT_EQ(watching->repoID(), id_);
  EXPECT_TRUE(testing::WaitUntil([&] { return before.expired(); }))
      << "the other repository's watcher has ended";

  other.Write("b.txt", "changed");
  repo_.Write("a.txt", "changed");
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 1; }, 5s));
  settle(Side::WorkTree);
  EXPECT_EQ(calls(id_), 2);  // the probe's own call
  EXPECT_EQ(calls(otherID), 0);
}

// The service goes away while the watcher of a newly active repository
// starts: its thread is joined and the watcher stopped, nothing is left to
// call into the freed service.
TEST_F(ServiceWatchTest, ShutdownWhileAWatcherStartsEndsEveryThread) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "base");
  std::weak_ptr<repoWatch> first = svc_.repos().settledWatch();
  ASSERT_FALSE(first.expired());
  ASSERT_TRUE(git_->Open(ctx_, other.Root()));
  git_->Activate(other.Root());
  git_.reset();
  svc_ = {};
  EXPECT_TRUE(testing::WaitUntil([&] { return first.expired(); })) << "the watcher has ended";
}

// Each write is reported with what it touched: at least want, nothing beyond
// allowed (what the command writes besides, as git does it).
TEST_F(ServiceWatchTest, WritesReportWhatTheyTouched) {
  auto git = [&](std::vector<std::string> args) { return [this, args] { repo_.Git(args); }; };
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::function<void()> write;
    std::string_view want;
    std::string_view allowed;
  } cases[] = {
      {"a file edited", [] {}, [&] { repo_.Write("a.txt", "edited\n"); }, "w", "w"},
      {"a commit",
       [&] {
         repo_.Write("b.txt", "b\n");
         repo_.Git({"add", "b.txt"});
       },
       git({"commit", "-q", "-m", "b"}), "ri", "ri"},
      {"a stash", [&] { repo_.Write("b.txt", "stashed\n"); }, git({"stash", "-q"}), "sw", "riws"},
      {"a configuration value", [] {}, git({"config", "x.y", "z"}), "c", "c"},
      {"a merge that stops on a conflict",
       [&] {
         // Committed alone: the probes stay out of both branches.
         repo_.Git({"checkout", "-q", "-b", "side"});
         repo_.Write("a.txt", "side\n");
         repo_.Git({"commit", "-q", "-am", "side"});
         repo_.Git({"checkout", "-q", "main"});
         repo_.Write("a.txt", "main\n");
         repo_.Git({"commit", "-q", "-am", "main"});
       },
       [&] {
         EXPECT_EQ(testing::RunGit(repo_.Root(), {"merge", "-q", "side"}).ExitStatus, 1);
       },
       "iwo", "riwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    settle(Side::WorkTree);
    settle(Side::Git);
    forget();
    c.write();
    const model::RepoChange want = kinds(c.want);
    EXPECT_TRUE(testing::WaitUntil([&] { return (touched(id_) | want) == touched(id_); }, 5s))
        << "reported " << letters(touched(id_));
    settle(Side::Git);
    const model::RepoChange got = touched(id_);
    EXPECT_EQ(letters(got | want), letters(got)) << "all of what it touched";
    EXPECT_EQ(letters(got | kinds(c.allowed)), letters(kinds(c.allowed)))
        << "nothing it did not touch";
  }
}

// The service's own write of the index, followed by its own status read,
// comes back from the watcher as nothing new; another program's write after
// that read does.
TEST_F(ServiceWatchTest, TheIndexAStatusReadShowedIsNotReportedAgain) {
  repo_.Write("a.txt", "edited\n");
  repo_.Write("b.txt", "new\n");
  settle(Side::WorkTree);
  settle(Side::Git);
  forget();
  const uint64_t before = watchCalls();

  model::StageRequest stage;
  stage.RepoID = id_;
  stage.Path = "a.txt";
  stage.Hunk = -1;
  ASSERT_THAT(git_->Stage(ctx_, stage), IsOk());
  ASSERT_THAT(git_->Status(ctx_, id_), IsOk());
  settle(Side::Git);
  EXPECT_EQ(watchCalls(), before + 1) << "the watcher saw the write";
  EXPECT_EQ(calls(id_), 0) << "and reported nothing: " << letters(touched(id_));

  repo_.Git({"add", "b.txt"});
  settle(Side::Git);
  EXPECT_EQ(calls(id_), 1);
  EXPECT_EQ(letters(touched(id_)), "i");
}

TEST_F(ServiceWatchTest, ALaterCallbackIsTheOneCalled) {
  std::atomic<int> later{0};
  git_->SetOnRepoChange([&](const std::string&, const model::WatchedRepoChange&) { ++later; });
  repo_.Write("a.txt", "changed");
  EXPECT_TRUE(testing::WaitUntil([&] { return later.load() == 1; }, 5s));
  EXPECT_EQ(calls(id_), 0);
  git_->SetOnRepoChange(nullptr);
}

TEST_F(ServiceWatchTest, StopDoesNotWaitForABusyCallback) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> inCallback{false};
  git_->SetOnRepoChange([&, released](const std::string&, const model::WatchedRepoChange&) {
    inCallback = true;
    released.wait();
  });
  repo_.Write("a.txt", "changed");
  ASSERT_TRUE(testing::WaitUntil([&] { return inCallback.load(); }, 5s));
  // The callback blocks until stop has returned: a stop that waited for it
  // would never return.
  git_->Close();
  release.set_value();
}

}  // namespace
}  // namespace larkspire::service
