/*
 * Checks the life of a database from Open to Close: the schema and settings it gets, the files it
 * refuses, what it logs and how its operations fail once closed. Older and newer programs are
 * played by opening the same path with a shorter or longer list of migrations. The expected
 * versions 7 and 8 follow from the embedded list, so adding a migration there means changing them
 * here. Databases opened in an inner block or as a temporary are closed at its end, before the
 * next step reads or reopens the file.
 */
#include "store/db.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/fd.h"
#include "base/file.h"
#include "logging/slog.h"
#include "store/backup.h"
#include "store/test_helpers.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::store {
namespace {

using testing::ModeOf;

using ::larkspire::testing::IsOk;

using testutil::Ctx;
using testutil::MustOpen;
using testutil::MustVersion;

// Makes path impossible to open for writing while it lives, for root too:
// mode 0400, and for root also the immutable attribute (permissions do not
// stop root). Works() is false where the file system or the capabilities do
// not allow that.
class Unwritable {
 public:
  // The order matters: the old mode is read before it is changed, and the attribute comes last
  // because the mode of an immutable file cannot be changed.
  explicit Unwritable(std::string path) : path_(std::move(path)) {
    ::stat(path_.c_str(), &old_);
    ::chmod(path_.c_str(), 0400);
    if (::geteuid() == 0) immutable_ = setImmutable(true);
  }
  // Undoes the steps in reverse, since chmod fails while the file is immutable; left that way, it
  // could not be deleted with its folder either. The mask drops the file-type bits that st_mode
  // also carries.
  ~Unwritable() {
    if (immutable_) setImmutable(false);
    ::chmod(path_.c_str(), old_.st_mode & 07777);
  }
  // With a copy, whichever object died first would make the file writable while the other still
  // lived.
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

  // Tries a real open and does not rely on the results of the earlier calls, so it also notices a
  // root without the needed capability. Without O_CREAT or O_TRUNC the attempt leaves the file as
  // it is.
  bool Works() const {
    base::UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
    return !fd.valid();
  }

 private:
  // Reads the flags, changes one bit and writes them all back, because the second ioctl replaces
  // the whole set. The file is opened read-only since the destructor calls this while it cannot be
  // opened for writing.
  bool setImmutable(bool on) const {
    base::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!fd.valid() || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
  }

  std::string path_;
  struct stat old_ {};
  // True only if the attribute was really set, so the destructor leaves alone what this object did
  // not change.
  bool immutable_ = false;
};

class StoreDBTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(StoreDBTest, NewFileGetsTheWholeSchema) {
  // Neither data nor data/app exists yet, so Open has to make both.
  const std::string path = dir_.Join("data/app/app.db");
  auto db = MustOpen(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Path(), path);
  EXPECT_EQ(MustVersion(*db), 7);
  EXPECT_EQ(testutil::SchemaOf(*db), testutil::WantSchema());
  EXPECT_EQ(testutil::Scalar(*db,
                             "SELECT COUNT(*) FROM sqlite_master "
                             "WHERE type = 'table' AND sql LIKE '%AUTOINCREMENT%'"),
            "2");  // notes and git_rewrites never reuse an id
  // SQLite lists the indexes it makes for primary keys with a NULL sql, so this counts only those
  // made by CREATE INDEX.
  EXPECT_EQ(testutil::Scalar(*db,
                             "SELECT COUNT(*) FROM sqlite_master "
                             "WHERE type = 'index' AND sql IS NOT NULL"),
            "0");  // no indexes besides the primary keys
  EXPECT_EQ(ModeOf(dir_.Join("data")), 0755u);
  EXPECT_EQ(ModeOf(path), 0600u);
  // No backup was made, so the folder is missing; ListBackups has to give an empty list for that,
  // not an error.
  EXPECT_EQ(ListBackups(dir_.Join("data/app/backups"))->size(), 0u);  // nothing to back up

  ASSERT_OK_AND_ASSIGN(auto health, db->Health(Ctx()));
  EXPECT_EQ(health.SchemaVersion, 7);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Nothing is written between the stat inside Health and this one, so the sizes can be compared
  // exactly.
  EXPECT_EQ(health.Size, st.st_size);
  EXPECT_GT(health.Size, 0);
}

TEST_F(StoreDBTest, ConnectionSettings) {
  struct Case {
    std::string pragma;
    std::string file;
    std::string memory;
  };
  const std::vector<Case> cases = {
      {"journal_mode", "wal", "memory"},  // a database in memory keeps no log file
      {"synchronous", "1", "1"},          // NORMAL
      {"foreign_keys", "1", "1"},        {"busy_timeout", "5000", "5000"},
      {"temp_store", "2", "2"},  // MEMORY
  };
  auto file = MustOpen(dir_.Join("app.db"));
  auto memory = MustOpen(std::string(kMemoryPath));
  ASSERT_TRUE(file && memory);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pragma);
    EXPECT_EQ(testutil::Scalar(*file, "PRAGMA " + c.pragma), c.file);
    EXPECT_EQ(testutil::Scalar(*memory, "PRAGMA " + c.pragma), c.memory);
  }
}

TEST_F(StoreDBTest, InMemoryDatabaseTouchesNoFile) {
  auto db = MustOpen(std::string(kMemoryPath));
  ASSERT_TRUE(db);
  EXPECT_EQ(testutil::SchemaOf(*db), testutil::WantSchema());
  ASSERT_OK_AND_ASSIGN(auto health, db->Health(Ctx()));
  EXPECT_EQ(health.Size, 0);
  EXPECT_EQ(health.SchemaVersion, 7);
  struct stat st;
  // Looks in the working directory, where a file would appear if the special path were ever
  // treated as an ordinary relative one.
  EXPECT_NE(::stat(":memory:", &st), 0) << "no file named after the in-memory path";
}

TEST_F(StoreDBTest, OpenFailures) {
  // A regular file in the place of a parent folder makes creating that folder fail, for root as
  // well.
  ASSERT_FALSE(base::WriteFileAtomic(dir_.Join("file"), "x"));
  // The content must not be empty: SQLite takes an empty file for a new database and would open
  // it.
  ASSERT_FALSE(base::WriteFileAtomic(dir_.Join("garbage.db"), std::string(4096, 'g')));
  struct Case {
    std::string name;
    std::string path;
    std::vector<MigrationFile> migrations;
    std::string code;
    std::string op;
  };
  const std::vector<Case> cases = {
      {"the folder cannot be made", dir_.Join("file/app.db"), EmbeddedMigrationFiles(),
       apperr::codes::IO, "store.mkdir"},
      {"the file is not a database", dir_.Join("garbage.db"), EmbeddedMigrationFiles(),
       apperr::codes::Database, "store.pragma"},
      {"a migration without a version",
       dir_.Join("a.db"),
       {{"notes.sql", "SELECT 1"}},
       apperr::codes::Database,
       "store.migrate.load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = DB::Open(Ctx(), c.path, {}, c.migrations);
    ASSERT_THAT(db, testing::HasCode(c.code, c.op));
    EXPECT_TRUE(apperr::AsError(db.error())->Err) << "wraps its cause";
  }
}

// Opening such a file read-only would let every later write fail far from
// the cause; it is refused at once and left as it was.
TEST_F(StoreDBTest, RefusesAFileThatCannotBeWritten) {
  const std::string path = dir_.Join("app.db");
  // The temporary database is closed at the end of this statement, so the bytes read next come
  // from a file no connection is using.
  ASSERT_TRUE(MustOpen(path));
  const std::string before = base::ReadFile(path).value();
  {
    // Lives in a block of its own so that the file is writable again for the last check.
    Unwritable locked(path);
    if (!locked.Works()) GTEST_SKIP() << "cannot make a file unwritable here";
    auto db = DB::Open(Ctx(), path);
    ASSERT_THAT(db, testing::HasCode(apperr::codes::Database, "store.open"));
    EXPECT_THAT(db.error().what(), ::testing::HasSubstr(path + " cannot be opened for writing"));
  }
  EXPECT_EQ(base::ReadFile(path).value(), before);
  EXPECT_TRUE(MustOpen(path)) << "writable again, opened again";
}

// A newer program's database is refused before any backup or migration, and
// left as it was for that program.
TEST_F(StoreDBTest, RefusesADatabaseOfANewerSchema) {
  const std::string path = dir_.Join("app.db");
  // Stands in for a later program: the seven embedded migrations and an eighth this one does not
  // know.
  auto newer = EmbeddedMigrationFiles();
  newer.push_back({"0008_later.sql", "CREATE TABLE IF NOT EXISTS later (x INTEGER)"});
  ASSERT_TRUE(MustOpen(path, newer));

  struct Case {
    std::string name;
    std::vector<MigrationFile> migrations;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"this program", EmbeddedMigrationFiles(), "database schema version 8 is newer than 7"},
      {"an older one", testutil::FirstMigrations(3), "database schema version 8 is newer than 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = DB::Open(Ctx(), path, {}, c.migrations);
    ASSERT_THAT(db, testing::HasCode(apperr::codes::Database, "store.version"));
    EXPECT_THAT(db.error().what(), ::testing::HasSubstr(c.want));
  }
  // Both refused openings had an existing file, yet no backup folder appeared: the version check
  // comes before the backup.
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("backups")));
  // Nothing is pending for the newer list, so the eight records found below are those of the first
  // opening, untouched by the refusals.
  auto db = MustOpen(path, newer);
  ASSERT_TRUE(db);
  EXPECT_EQ(MustVersion(*db), 8);
  EXPECT_EQ(testutil::Scalar(*db, "SELECT COUNT(*) FROM schema_migrations"), "8");
}

TEST_F(StoreDBTest, LogsEachMigrationAndReadiness) {
  auto capture = std::make_shared<testing::RecordingHandler>();
  const std::string path = dir_.Join("app.db");
  {
    auto db = DB::Open(Ctx(), path, logging::SLogger(capture), testutil::FirstMigrations(2));
    ASSERT_THAT(db, IsOk());
  }
  // TakeLines also empties the capture, so the lines checked further down belong to the second
  // opening alone. No backup line is expected, as the file was new.
  EXPECT_EQ(capture->TakeLines(),
            (std::vector<std::string>{"INFO migration applied version=1 file=0001_notes.sql",
                                      "INFO migration applied version=2 file=0002_app_kv.sql",
                                      "INFO database ready path=" + path}));

  // A failed pre-migration backup is reported and the opening goes on.
  ASSERT_FALSE(base::WriteFileAtomic(dir_.Join("backups"), "not a folder"));
  // The file is at version 2 and the third migration is pending, so Open tries a backup and meets
  // the regular file where the folder should be.
  ASSERT_OK_AND_ASSIGN(
      auto db, DB::Open(Ctx(), path, logging::SLogger(capture), testutil::FirstMigrations(3)));
  EXPECT_EQ(MustVersion(*db), 3);
  auto lines = capture->TakeLines();
  ASSERT_EQ(lines.size(), 3u);
  // Only the start is compared, since the rest is the text of the underlying error.
  EXPECT_TRUE(lines[0].starts_with("WARN pre-migration backup failed err=store.backup.mkdir: "))
      << lines[0];
  EXPECT_EQ(lines[1], "INFO migration applied version=3 file=0003_proj_state.sql");
}

TEST_F(StoreDBTest, EveryOperationFailsCleanlyAfterClose) {
  auto db = MustOpen(dir_.Join("app.db"));
  ASSERT_TRUE(db);
  ASSERT_FALSE(db->Close());
  EXPECT_FALSE(db->Close());
  struct Case {
    std::string op;
    std::function<base::Err()> call;
  };
  // Each op is that of the first step to touch the connection. Health therefore shows
  // SchemaVersion's op: it passes that error on without wrapping it again. A new operation of DB
  // needs a row here.
  const std::vector<Case> cases = {
      {"store.migrate.version", [&] { return db->SchemaVersion(Ctx()).error(); }},
      {"store.migrate.version", [&] { return db->Health(Ctx()).error(); }},
      {"store.migrate.list", [&] { return db->Migrate(Ctx()); }},
      {"store.vacuum.optimize", [&] { return db->Vacuum(Ctx()); }},
      {"store.backup.checkpoint",
       [&] { return db->BackupTo(Ctx(), dir_.Join("backups"), 5).error(); }},
      {"store.exec", [&] { return db->Execute(Ctx(), "SELECT 1").error(); }},
      {"store.query", [&] { return db->Query(Ctx(), "SELECT 1").error(); }},
      {"store.notes.list", [&] { return db->ListNotes(Ctx(), "", 0, 0).error(); }},
      {"store.notes.count", [&] { return db->NoteCount(Ctx()).error(); }},
      {"store.notes.get", [&] { return db->GetNote(Ctx(), 1).error(); }},
      {"store.notes.create", [&] { return db->CreateNote(Ctx(), "t", "b").error(); }},
      {"store.notes.update", [&] { return db->UpdateNote(Ctx(), 1, "t", "b").error(); }},
      {"store.notes.delete", [&] { return db->DeleteNote(Ctx(), 1); }},
      {"store.notes.clear", [&] { return db->ClearNotes(Ctx()).error(); }},
      {"store.kv.get", [&] { return db->GetKV(Ctx(), "k").error(); }},
      {"store.kv.set", [&] { return db->SetKV(Ctx(), "k", "v"); }},
      {"store.projects.repos", [&] { return db->LoadIndex(Ctx()).error(); }},
      {"store.projects.save", [&] { return db->SaveIndex(Ctx(), {}); }},
      {"store.rewrites.save", [&] { return db->SaveRewrite(Ctx(), {}).error(); }},
      {"store.rewrites.list", [&] { return db->ListRewrites(Ctx(), "/r", 0).error(); }},
      {"store.rewrites.get", [&] { return db->GetRewrite(Ctx(), "/r", 1).error(); }},
      {"store.rewrites.delete", [&] { return db->DeleteRewrite(Ctx(), "/r", 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    auto err = c.call();
    // Note 1 and rewrite 1 do not exist, so an open database would answer "not_found"; the code
    // "database" shows that the closed connection is reported instead.
    EXPECT_THAT(err, testing::HasCode(apperr::codes::Database, c.op));
    EXPECT_TRUE(base::Is(err, ErrClosed)) << err.what();
  }
}

}  // namespace
}  // namespace larkspire::store
