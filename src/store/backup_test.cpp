/*
 * Makes backups of a real database file in a temporary folder and checks them from outside,
 * through the file system and by opening the copies as databases. Each test starts with an open
 * database and a path for a backup folder that does not exist yet. The helpers that make and list
 * backups report a failure but let the test go on with an empty value. Two tests add a rival, a
 * writing thread or a second connection, to see what a backup does under contention.
 */
#include "store/backup.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "store/db.h"
#include "store/test_helpers.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::store {
namespace {

using ::larkspire::testing::IsOk;

using testutil::Ctx;
using testutil::MustOpen;

// The flag sets the time of a symbolic link itself rather than that of its target.
void setModTime(const std::string& path, int64_t unixSeconds) {
  const struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void putKV(DB& db, const std::string& key, const std::string& value) {
  const Value args[] = {key, value, 0};
  auto r = db.Execute(Ctx(),
                      "INSERT INTO app_kv(key, value, updated_at) VALUES(?, ?, ?) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                      "updated_at = excluded.updated_at",
                      args);
  ASSERT_THAT(r, IsOk());
}

// "app-" DDDDDDDD "-" DDDDDD "." DDD [ "-" D… ] ".db", D a decimal digit.
bool isBackupName(std::string_view name) {
  // Both lambdas eat what they match from the front of name, so the checks below read from left to
  // right. For "app-20200101-000000.000-2.db" the fixed part leaves "-2.db", the dash and the
  // digit go next, and ".db" must be all that remains.
  auto digits = [&](size_t n) {
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
    }
    name.remove_prefix(n);
    return true;
  };
  auto literal = [&](std::string_view text) {
    if (!name.starts_with(text)) return false;
    name.remove_prefix(text.size());
    return true;
  };
  if (!(literal("app-") && digits(8) && literal("-") && digits(6) && literal(".") && digits(3))) {
    return false;
  }
  if (literal("-")) {
    if (!digits(1)) return false;
    while (!name.empty() && name[0] >= '0' && name[0] <= '9') name.remove_prefix(1);
  }
  return name == ".db";
}

std::vector<std::string> listedPaths(const std::string& folder) {
  auto backups = ListBackups(folder);
  EXPECT_THAT(backups, IsOk());
  std::vector<std::string> paths;
  if (backups) {
    for (const auto& b : *backups) paths.push_back(b.Path);
  }
  return paths;
}

class StoreBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = MustOpen(dir_.Join("app.db"));
    ASSERT_TRUE(db_);
  }

  model::Backup mustBackup(int keep = kKeepBackups) {
    auto backup = db_->BackupTo(Ctx(), folder_, keep);
    EXPECT_THAT(backup, IsOk());
    return backup.value_or(model::Backup{});
  }

  // Declared first because folder_ and db_ are built from its path; members are destroyed in
  // reverse order, so db_ goes before it.
  testing::TempDir dir_;
  const std::string folder_ = dir_.Join("backups");
  std::shared_ptr<DB> db_;
};

TEST_F(StoreBackupTest, CopiesTheDatabaseIntoAPrivateTimeStampedFile) {
  putKV(*db_, "git.recent", "[]");
  std::set<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    auto backup = mustBackup();
    EXPECT_TRUE(isBackupName(base::BaseName(backup.Path))) << backup.Path;
    paths.insert(backup.Path);
    struct stat st;
    ASSERT_EQ(::stat(backup.Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(backup.Size, st.st_size);
  }
  EXPECT_EQ(paths.size(), 3u) << "every backup gets a name of its own";
  struct stat st;
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  auto copy = MustOpen(*paths.begin());
  ASSERT_TRUE(copy);
  EXPECT_EQ(testutil::Scalar(*copy, "SELECT value FROM app_kv WHERE key = 'git.recent'"), "[]");
  EXPECT_EQ(testutil::Scalar(*copy, "PRAGMA integrity_check"), "ok");
}

TEST_F(StoreBackupTest, KeepsTheNewestFiveDatabaseFiles) {
  ASSERT_FALSE(base::MkdirAll(folder_, 0700));
  // Five older ".db" files, a foreign one among them, oldest first.
  const std::vector<std::string> older = {
      "app-20200101-000000.000.db", "other.db", "app-20200103-000000.000.db",
      "app-20200104-000000.000.db", "app-20200105-000000.000.db"};
  for (size_t i = 0; i < older.size(); ++i) {
    const std::string path = base::JoinPath(folder_, older[i]);
    ASSERT_FALSE(base::WriteFileAtomic(path, "old"));
    // Times one day apart, from 1600000000 for index 0 to 1600345600 for index 4, fix the order
    // whatever the speed of the writes. They make other.db the second oldest, a place that sorting
    // by name would not give it.
    setModTime(path, 1'600'000'000 + static_cast<int64_t>(i) * 86'400);
  }
  // Neither counted nor removed.
  ASSERT_FALSE(base::WriteFileAtomic(base::JoinPath(folder_, "notes.txt"), "x"));
  ASSERT_FALSE(base::WriteFileAtomic(base::JoinPath(folder_, "app.db-wal"), "x"));
  ASSERT_FALSE(base::MkdirAll(base::JoinPath(folder_, "folder.db"), 0700));

  auto made = mustBackup(5);
  std::vector<std::string> want = {made.Path};
  // Six files and a limit of five leave out only older[0]. The loop runs from 4 down to 1, newest
  // first; stopping there also keeps the unsigned index from wrapping.
  for (size_t i = older.size() - 1; i >= 1; --i) want.push_back(base::JoinPath(folder_, older[i]));
  EXPECT_EQ(listedPaths(folder_), want);
  auto listed = ListBackups(folder_);
  ASSERT_TRUE(listed.has_value() && !listed->empty());
  EXPECT_EQ(listed->front(), made) << "the listing describes the backup as it was made";
  struct stat st;
  for (auto kept : {"notes.txt", "app.db-wal", "folder.db"}) {
    EXPECT_EQ(::stat(base::JoinPath(folder_, kept).c_str(), &st), 0) << kept;
  }
}

TEST_F(StoreBackupTest, KeepOfZeroOrLessMeansFive) {
  // Seven backups a round exceed the limit, and the second round starts with the five files that
  // the first one left.
  for (int keep : {0, -1}) {
    SCOPED_TRACE(keep);
    model::Backup last;
    for (int i = 0; i < 7; ++i) last = mustBackup(keep);
    auto paths = listedPaths(folder_);
    EXPECT_EQ(paths.size(), 5u);
    EXPECT_NE(std::find(paths.begin(), paths.end(), last.Path), paths.end())
        << "the backup just made is kept";
  }
}

TEST_F(StoreBackupTest, Listing) {
  ASSERT_OK_AND_ASSIGN(auto missing, ListBackups(dir_.Join("nowhere")));
  EXPECT_TRUE(missing.empty());

  ASSERT_FALSE(base::WriteFileAtomic(dir_.Join("plain"), "x"));
  auto notFolder = ListBackups(dir_.Join("plain"));
  EXPECT_THAT(notFolder, testing::HasCode(apperr::codes::IO, "store.backup.list"));
}

TEST_F(StoreBackupTest, AnInMemoryDatabaseIsRefused) {
  auto memory = MustOpen(std::string(kMemoryPath));
  ASSERT_TRUE(memory);
  auto backup = memory->BackupTo(Ctx(), folder_, 5);
  EXPECT_THAT(backup, testing::HasCode(apperr::codes::Validation, "store.backup",
                                       "in-memory databases cannot be backed up"));
  struct stat st;
  EXPECT_NE(::stat(folder_.c_str(), &st), 0) << "no folder is made";
}

// The copy runs in turns while another thread keeps writing; each backup is
// one consistent state of the database.
TEST_F(StoreBackupTest, ABackupTakenWhileAnotherThreadWritesIsWhole) {
  const std::string filler(2000, 'x');
  // 3,000,000 bytes of values make more than 700 pages at SQLite's default of 4096 bytes, so a
  // copy in turns of 128 pages takes at least six and leaves gaps for the writer.
  for (int i = 0; i < 1500; ++i) putKV(*db_, "k" + std::to_string(i), filler);

  std::atomic<bool> stop = false;
  std::atomic<int> writes = 0;
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      // Keys run from k0 to k2999: the first half updates the rows made above, the rest adds new
      // ones, and nothing is deleted, so a whole state has at least 1500 rows.
      putKV(*db_, "k" + std::to_string(i % 3000), std::to_string(i) + filler);
      ++writes;
    }
  });
  std::vector<model::Backup> backups;
  for (int i = 0; i < 3; ++i) backups.push_back(mustBackup());
  // No ASSERT stands between the start of the thread and its join: returning early would destroy a
  // thread that can still be joined, which ends the process.
  stop = true;
  writer.join();

  for (const auto& backup : backups) {
    SCOPED_TRACE(backup.Path);
    auto copy = MustOpen(backup.Path);
    ASSERT_TRUE(copy);
    EXPECT_EQ(testutil::Scalar(*copy, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(testutil::MustVersion(*copy), 7);
    EXPECT_GE(std::stoi(testutil::Scalar(*copy, "SELECT COUNT(*) FROM app_kv")), 1500);
  }
}

// A checkpoint that another connection keeps from finishing fails the backup
// instead of copying a file that lacks the latest changes.
TEST_F(StoreBackupTest, AnUnfinishedCheckpointFailsTheBackup) {
  putKV(*db_, "a", "1");
  // A second connection has a turn of its own, so the clash comes from SQLite's file lock and not
  // from the queue inside Conn.
  ASSERT_OK_AND_ASSIGN(auto other, Conn::Open(db_->Path()));
  {
    testutil::TurnHolder writer(*other);  // holds the write lock past the busy wait
    auto backup = db_->BackupTo(Ctx(), folder_, 5);
    EXPECT_THAT(backup, testing::HasCode(apperr::codes::Database, "store.backup.checkpoint"));
  }
  // The failed attempt leaves no ".db" file behind, and once the holder is gone the same call
  // succeeds.
  EXPECT_TRUE(listedPaths(folder_).empty());
  EXPECT_TRUE(db_->BackupTo(Ctx(), folder_, 5).has_value());
}

TEST_F(StoreBackupTest, VacuumCompactsAndEmptiesTheLog) {
  const std::string filler(4000, 'x');
  for (int i = 0; i < 200; ++i) putKV(*db_, "k" + std::to_string(i), filler);
  // Deleting rows normally leaves their pages in the file for reuse, so the 800,000 bytes of
  // values still take up room until the vacuum.
  ASSERT_TRUE(db_->Execute(Ctx(), "DELETE FROM app_kv"));
  // Moves the delete from the log into the main file, so that the size to compare with is taken
  // with an empty log.
  ASSERT_TRUE(db_->Execute(Ctx(), "PRAGMA wal_checkpoint(TRUNCATE)"));
  const auto before = db_->Health(Ctx())->Size;

  ASSERT_FALSE(db_->Vacuum(Ctx()));
  EXPECT_LT(db_->Health(Ctx())->Size, before);
  struct stat st;
  ASSERT_EQ(::stat((db_->Path() + "-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace
}  // namespace larkspire::store
