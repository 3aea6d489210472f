#include "service/core/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough past the debounce (and the platform's batching) that a call
// that has not come by then would not come at all.
constexpr auto kQuiet = 1200ms;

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

// A repository opened as the active one of a service, with every change
// callback counted per repository id.
class ServiceWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.CommitFile("a.txt", "a\n", "base");
    svc_ = NewTestService(nullptr, nullptr, {});
    git_ = svc_.git;
    git_->SetOnRepoChange([this](const std::string& id) { count(id); });
    id_ = open(repo_.Root());
  }

  // Stops the watcher before the counters it calls into go away.
  void TearDown() override { git_.reset(); }

  std::string open(const std::string& root) {
    git_->Activate(root);
    auto r = git_->Open(ctx_, root);
    EXPECT_TRUE(r) << r.error().what();
    return r ? r->ID : std::string();
  }

  void count(const std::string& id) {
    std::lock_guard lock(mu_);
    ++calls_[id];
  }

  int calls(const std::string& id) {
    std::lock_guard lock(mu_);
    return calls_[id];
  }

  // Waits for the first call, then for quiet, and returns how many came.
  int settledCalls(const std::string& id) {
    testing::WaitUntil([&] { return calls(id) > 0; }, 5s);
    std::this_thread::sleep_for(kQuiet);
    return calls(id);
  }

  // Nothing is called within the quiet spell.
  int callsAfterQuiet(const std::string& id) {
    std::this_thread::sleep_for(kQuiet);
    return calls(id);
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempRepo repo_;
  TestService svc_;
  std::shared_ptr<Git> git_;
  std::string id_;
  std::mutex mu_;
  std::map<std::string, int> calls_;
};

TEST_F(ServiceWatchTest, ABurstOfWritesGivesOneCall) {
  // Back to back: no pause in the burst reaches the debounce, however busy
  // the machine.
  for (int i = 0; i < 20; ++i) {
    std::ofstream(repo_.Path("f" + std::to_string(i % 5) + ".txt")) << i;
  }
  EXPECT_EQ(settledCalls(id_), 1);
}

TEST_F(ServiceWatchTest, IgnoredFoldersAndFilesCallNothing) {
  fs::create_directories(repo_.Path("node_modules/pkg/lib"));
  fs::create_directories(repo_.Path("web/build"));
  fs::create_directories(repo_.Path("deep/.venv"));
  EXPECT_EQ(settledCalls(id_), 1);  // the folders themselves appearing
  const int before = calls(id_);
  // Written in place: an atomic write's temporary file beside ".DS_Store"
  // would be a change of its own.
  for (const char* rel :
       {"node_modules/pkg/lib/index.js", "web/build/out.o", "deep/.venv/cfg", "web/.DS_Store"}) {
    std::ofstream(repo_.Path(rel)) << "x";
  }
  repo_.Git({"cat-file", "-t", "HEAD"});  // reads only
  EXPECT_EQ(callsAfterQuiet(id_), before);
}

TEST_F(ServiceWatchTest, GitFolderLocksAndObjects) {
  const std::string lock = repo_.Path(".git/index.lock");
  { std::ofstream(lock) << "x"; }
  std::ofstream(repo_.Path(".git/objects/zz-test")) << "x";
  EXPECT_EQ(callsAfterQuiet(id_), 0) << "creating a lock or an object is no change";
  fs::remove(lock);
  EXPECT_EQ(settledCalls(id_), 1) << "removing the lock is";
  repo_.Git({"update-ref", "refs/heads/other", "HEAD"});
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 2; }, 5s));
}

TEST_F(ServiceWatchTest, RenameFromAnIgnoredFolderIsAChange) {
  fs::create_directories(repo_.Path("node_modules"));
  repo_.Write("node_modules/x.txt", "x");
  EXPECT_EQ(callsAfterQuiet(id_), 0);
  fs::rename(repo_.Path("node_modules/x.txt"), repo_.Path("x.txt"));
  EXPECT_EQ(settledCalls(id_), 1);
  fs::rename(repo_.Path("x.txt"), repo_.Path("node_modules/y.txt"));
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 2; }, 5s));
}

TEST_F(ServiceWatchTest, NewFoldersAreWatched) {
  fs::create_directories(repo_.Path("new/deeper"));
  repo_.Write("new/deeper/file.txt", "x");
  EXPECT_EQ(settledCalls(id_), 1);
  repo_.Write("new/deeper/file.txt", "changed later");
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(id_) == 2; }, 5s));
}

TEST_F(ServiceWatchTest, TheWatcherFollowsTheActiveRepository) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "base");
  const std::string otherID = open(other.Root());

  repo_.Write("a.txt", "changed");
  other.Write("b.txt", "changed");
  EXPECT_EQ(settledCalls(otherID), 1);
  EXPECT_EQ(calls(id_), 0) << "the first repository is no longer watched";

  // Activating the watched repository again keeps its watcher running.
  git_->Activate(otherID);
  other.Write("b.txt", "again");
  EXPECT_TRUE(testing::WaitUntil([&] { return calls(otherID) == 2; }, 5s));

  // A plain folder stops the watcher.
  testing::TempDir plain;
  open(plain.Path());
  other.Write("b.txt", "unwatched");
  EXPECT_EQ(callsAfterQuiet(otherID), 2);
}

TEST_F(ServiceWatchTest, ALaterCallbackIsTheOneCalled) {
  std::atomic<int> later{0};
  git_->SetOnRepoChange([&](const std::string&) { ++later; });
  repo_.Write("a.txt", "changed");
  EXPECT_TRUE(testing::WaitUntil([&] { return later.load() == 1; }, 5s));
  EXPECT_EQ(calls(id_), 0);
  git_->SetOnRepoChange(nullptr);
}

TEST_F(ServiceWatchTest, StopDoesNotWaitForABusyCallback) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> inCallback{false};
  git_->SetOnRepoChange([&, released](const std::string&) {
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
