/*
 * Checks listing and clearing of lock files through the service, on a real temporary repository.
 * The fixture commits one file; the tests write lock files straight into its .git folder, open it
 * for an id and call Locks or ClearLocks. The last two tests hold the repository's write lock
 * while a second thread clears, which pins down two rules: a clear waits for that lock, and one
 * cancelled before it gets the lock removes nothing.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

namespace larkspire::service {
namespace {

using testing::PathExists;

using ::larkspire::testing::IsOk;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the order of the list, so ElementsAre on the result checks the sorting too.
std::vector<std::string> relsOf(const std::vector<model::GitLock>& locks) {
  std::vector<std::string> rels;
  for (const auto& l : locks) rels.push_back(l.Rel);
  return rels;
}

class ServiceLocksTest : public ::testing::Test {
 protected:
  ServiceLocksTest() { repo_.CommitFile("a.txt", "a\n", "base"); }

  std::string open(const std::string& path) {
    auto opened = git_->Open(ctx_, path);
    // An ASSERT would not compile in a function that returns a value, so a failed open is recorded
    // and an empty id handed back.
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  // Leaves a lock file below the Git folder, last changed at mtime.
  std::string leaveLock(const std::string& rel, std::string_view content, int64_t mtime = 0) {
    const std::string path = repo_.Path(".git/" + rel);
    repo_.Write(".git/" + rel, content);
    // Comes after the write, which itself sets the time to now; 0 keeps that time.
    if (mtime != 0) {
      const timespec times[2] = {{mtime, 0}, {mtime, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    return path;
  }

  base::Context ctx_ = base::Context::Background();
  testing::RecordingLogger log_;
  // Must stay below log_: members are built in declaration order, and the service takes its logger
  // from there.
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo repo_;
};

TEST_F(ServiceLocksTest, ListsLeftOverLockFilesAndNoneWithoutGit) {
  leaveLock("refs/heads/main.lock", "", 1'600'000'100);
  leaveLock("index.lock", "12345", 1'600'000'000);
  ASSERT_OK_AND_ASSIGN(auto locks, git_->Locks(ctx_, open(repo_.Root())));
  ASSERT_THAT(relsOf(locks), ElementsAre("index.lock", "refs/heads/main.lock"));
  EXPECT_EQ(locks[0].Size, 5);
  EXPECT_EQ(locks[0].ModTime.Unix(), 1'600'000'000);
  EXPECT_EQ(locks[1].Size, 0);
  EXPECT_EQ(locks[1].ModTime.Unix(), 1'600'000'100);

  testing::TempDir plain;
  ASSERT_OK_AND_ASSIGN(auto none, git_->Locks(ctx_, open(plain.Path())));
  EXPECT_THAT(none, IsEmpty());
}

TEST_F(ServiceLocksTest, ClearsLockFilesAndLogsOnlyWhenSomeWent) {
  const std::string id = open(repo_.Root());
  // Drops what was logged up to here, so the lines taken below come from ClearLocks alone.
  log_.handler->TakeLines();
  auto [none, noneErr] = git_->ClearLocks(ctx_, id);
  ASSERT_FALSE(noneErr) << noneErr.what();
  EXPECT_THAT(none, IsEmpty());
  EXPECT_THAT(log_.handler->TakeLines(), IsEmpty());

  const std::string index = leaveLock("index.lock", "x");
  const std::string ref = leaveLock("refs/heads/main.lock", "");
  auto [cleared, err] = git_->ClearLocks(ctx_, id);
  ASSERT_FALSE(err) << err.what();
  EXPECT_THAT(relsOf(cleared), ElementsAre("index.lock", "refs/heads/main.lock"));
  EXPECT_FALSE(PathExists(index));
  EXPECT_FALSE(PathExists(ref));
  EXPECT_THAT(log_.handler->TakeLines(),
              ElementsAre("INFO git lock files cleared count=2 repo=" + id));

  testing::TempDir plain;
  auto [plainCleared, plainErr] = git_->ClearLocks(ctx_, open(plain.Path()));
  EXPECT_FALSE(plainErr) << plainErr.what();
  EXPECT_THAT(plainCleared, IsEmpty());
}

TEST_F(ServiceLocksTest, ClearWaitsForTheRepositoryWriteLock) {
  const std::string index = leaveLock("index.lock", "x");
  const std::string id = open(repo_.Root());
  auto st = svc_.repos().state(id);
  ASSERT_TRUE(st);

  std::unique_lock held((*st)->write);
  model::ClearedLocks result;
  std::atomic<bool> done = false;
  std::thread clearer([&] {
    result = git_->ClearLocks(ctx_, id);
    done = true;
  });
  // Once the clearer waits for the lock, a clear that did not wait for it
  // would already have removed the file.
  ASSERT_TRUE(testing::WaitUntil([&] { return (*st)->write.waiting() == 1; }));
  EXPECT_TRUE(PathExists(index));
  EXPECT_FALSE(done);

  held.unlock();
  // The join orders the clearer's write of result, a plain object, before the reads below.
  clearer.join();
  ASSERT_FALSE(result.Err) << result.Err.what();
  EXPECT_THAT(relsOf(result.Removed), ElementsAre("index.lock"));
  EXPECT_FALSE(PathExists(index));
}

TEST_F(ServiceLocksTest, ClearGivenUpWhileWaitingRemovesNothing) {
  const std::string index = leaveLock("index.lock", "x");
  const std::string id = open(repo_.Root());
  auto st = svc_.repos().state(id);
  ASSERT_TRUE(st);
  auto cancellable = base::WithCancel(ctx_);
  const base::Context ctx = cancellable.first;

  std::unique_lock held((*st)->write);
  model::ClearedLocks result;
  std::thread clearer([&] { result = git_->ClearLocks(ctx, id); });
  // The outcome does not depend on how far the clearer has come. ClearLocks looks at the context
  // only once it owns the write lock, and that lock is released after the cancel, so the check
  // sees the cancellation even if the thread starts late.
  cancellable.second();
  held.unlock();
  clearer.join();
  testing::ExpectCodedError(result.Err, "cancelled", "git.locks.clear", "");
  EXPECT_THAT(result.Removed, IsEmpty());
  EXPECT_TRUE(PathExists(index));
}

}  // namespace
}  // namespace larkspire::service
