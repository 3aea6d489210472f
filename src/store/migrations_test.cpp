/*
 * Checks how migration files are parsed and ordered, and how opening a database brings its schema
 * up to date. The upgrade tests build an old database by opening a fresh path with only the first
 * few steps, then open it again with a longer list. They then look at the version, the tables and
 * the backups directory beside the database. The number 7 and the embedded file names are written
 * out here, so a new step means changing them too.
 */
#include "store/migrations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apperr/error.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/test_helpers.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::store {
namespace {

using testutil::Ctx;
using testutil::FirstMigrations;
using testutil::MustOpen;
using testutil::MustVersion;

// The unsorted input has mixed zero padding, so sorting by text would put 0010 before 7. The
// README must vanish without an error.
TEST(StoreMigrationsTest, LoadReadsTheVersionBeforeTheFirstUnderscore) {
  ASSERT_OK_AND_ASSIGN(auto loaded, LoadMigrations({
                                        {"0010_later.sql", "B"},
                                        {"README.md", "not a migration"},
                                        {"0002_first_part.sql", "A"},
                                        {"7_short.sql", "C"},
                                    }));
  std::vector<std::string> got;
  for (const auto& m : loaded)
    got.push_back(std::to_string(m.version) + " " + m.name + " " + m.sql);
  EXPECT_EQ(got, (std::vector<std::string>{"2 0002_first_part.sql A", "7 7_short.sql C",
                                           "10 0010_later.sql B"}));
}

TEST(StoreMigrationsTest, LoadRefusesANameWithoutANumber) {
  // These fail for different reasons: no digits, an empty prefix, a letter before or after the
  // digit, a minus sign, and a number beyond int64_t.
  for (std::string name : {"notes.sql", "_notes.sql", "v1_notes.sql", "1a_notes.sql",
                           "-1_notes.sql", "99999999999999999999_big.sql"}) {
    SCOPED_TRACE(name);
    // The valid first file shows that one bad name fails the whole load instead of being skipped.
    auto loaded = LoadMigrations({{"0001_ok.sql", "SELECT 1"}, {name, "SELECT 1"}});
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().what(), "migration " + name + ": bad version prefix");
  }
}

TEST(StoreMigrationsTest, EmbeddedFilesAreTheSevenSteps) {
  std::vector<std::string> names;
  for (const auto& file : EmbeddedMigrationFiles()) {
    names.push_back(file.Name);
    // Each is one statement that does nothing when its table exists.
    EXPECT_TRUE(file.SQL.starts_with("CREATE TABLE IF NOT EXISTS ")) << file.Name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"0001_notes.sql", "0002_app_kv.sql", "0003_proj_state.sql",
                                      "0004_proj_repos.sql", "0005_proj_roots.sql",
                                      "0006_proj_hidden.sql", "0007_git_rewrites.sql"}));
}

// A database left at every earlier version is brought up to the newest, after
// a backup of its old state; opening it again changes nothing.
TEST(StoreMigrationsTest, UpgradesFromEveryEarlierVersion) {
  // Runs from 0, a database with no steps applied, to 6, one step short of the newest.
  for (size_t from = 0; from < EmbeddedMigrationFiles().size(); ++from) {
    SCOPED_TRACE("from version " + std::to_string(from));
    testing::TempDir dir;
    const std::string path = dir.Join("app.db");
    // The handle is a temporary that ends with this statement, so the next opening starts from the
    // file on disk.
    ASSERT_TRUE(MustOpen(path, FirstMigrations(from)));

    auto db = MustOpen(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(MustVersion(*db), 7);
    EXPECT_EQ(testutil::SchemaOf(*db), testutil::WantSchema());
    EXPECT_EQ(testutil::Scalar(*db, "SELECT COUNT(*) FROM schema_migrations"), "7");
    ASSERT_OK_AND_ASSIGN(auto backups, ListBackups(dir.Join("backups")));
    ASSERT_EQ(backups.size(), 1u);
    // Opened with the same shortened list, because the full one would migrate the backup to 7 and
    // hide the version it was taken at.
    auto old = MustOpen(backups.front().Path, FirstMigrations(from));
    ASSERT_TRUE(old);
    EXPECT_EQ(MustVersion(*old), static_cast<int64_t>(from));

    db.reset();
    // Nothing is pending now, so this opening must not add a second backup.
    ASSERT_TRUE(MustOpen(path));
    EXPECT_EQ(ListBackups(dir.Join("backups"))->size(), 1u);
  }
}

// A step that fails leaves the database as it was before that step, with the
// earlier steps recorded and the backup in place; the next opening resumes.
TEST(StoreMigrationsTest, AFailingMigrationRollsBack) {
  struct Case {
    std::string name;
    std::string sql;
    std::string op;
  };
  const std::vector<Case> cases = {
      {"its SQL fails", "CREATE TABLE broken AS SELECT * FROM missing", "store.migrate.apply"},
      // Runs, then takes away what its record is written into.
      {"its record fails", "DROP TABLE schema_migrations", "store.migrate.record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.Join("app.db");
    ASSERT_TRUE(MustOpen(path, FirstMigrations(5)));

    auto files = FirstMigrations(5);
    // The bad step takes version 6, and the real step 7 (index 6) follows it, so the test also
    // shows that nothing after a failure runs.
    files.push_back({"0006_bad.sql", c.sql});
    files.push_back(EmbeddedMigrationFiles()[6]);
    auto failed = DB::Open(Ctx(), path, {}, files);
    // The op tells whether the SQL or its record failed, and the message must name the file.
    EXPECT_THAT(failed, testing::HasCode(apperr::codes::Database, c.op, "0006_bad.sql"));

    ASSERT_OK_AND_ASSIGN(auto backups, ListBackups(dir.Join("backups")));
    EXPECT_EQ(backups.size(), 1u);
    {
      // Read as it was left, without migrating.
      ASSERT_OK_AND_ASSIGN(auto conn, Conn::Open(path));
      // Gives two rows: the table names in order, then the recorded versions. The filter leaves
      // out SQLite's own tables.
      ASSERT_OK_AND_ASSIGN(auto rows,
                           conn->Query(Ctx(),
                                       "SELECT group_concat(name, ' ') FROM (SELECT name FROM "
                                       "sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite_%' ORDER BY name) UNION ALL "
                                       "SELECT group_concat(version, ' ') FROM schema_migrations"));
      ASSERT_EQ(rows.size(), 2u);
      // Neither "broken" nor the table of step 7 is there. In the second case schema_migrations is
      // present only because the DROP was rolled back with the failed record.
      EXPECT_EQ(*rows.at(0).at(0).Text(),
                "app_kv notes proj_repos proj_roots proj_state schema_migrations");
      EXPECT_EQ(*rows.at(1).at(0).Text(), "1 2 3 4 5");
    }
    // Version 6 was never recorded, so the embedded step 6 is still pending and runs now, followed
    // by 7.
    auto db = MustOpen(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(MustVersion(*db), 7);
  }
}

}  // namespace
}  // namespace larkspire::store
