#pragma once

// Helpers shared by the store's tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apperr/error.h"
#include "base/context.h"
#include "model/json.h"
#include "store/db.h"
#include "store/migrations.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::store::testutil {

inline base::Context Ctx() {
  return base::Context::Background();
}

// The first n embedded migration files.
inline std::vector<MigrationFile> FirstMigrations(size_t n) {
  const auto& all = EmbeddedMigrationFiles();
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size()))};
}

// Opens path with the given migrations; a failure fails the test.
inline std::shared_ptr<DB> MustOpen(const std::string& path,
                                    std::vector<MigrationFile> files = EmbeddedMigrationFiles()) {
  auto db = DB::Open(Ctx(), path, {}, std::move(files));
  EXPECT_TRUE(db.has_value()) << db.error().what();
  return db ? *db : nullptr;
}

inline int64_t MustVersion(DB& db) {
  auto v = db.SchemaVersion(Ctx());
  EXPECT_TRUE(v.has_value()) << v.error().what();
  return v.value_or(-1);
}

// A test with a fresh database file of the whole schema.
class DBFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = MustOpen(dir_.Join("app.db"));
    ASSERT_TRUE(db_);
  }
  testing::TempDir dir_;
  std::shared_ptr<DB> db_;
};

// err is the coded failure of op with code and msg; database failures wrap
// their cause, the others have none.
inline void ExpectCoded(const base::Err& err, std::string_view code, std::string_view op,
                        std::string_view msg = {}) {
  ASSERT_THAT(err,
              larkspire::testing::HasCode(std::string(code), std::string(op), std::string(msg)));
  EXPECT_EQ(static_cast<bool>(apperr::AsError(err)->Err), code == apperr::codes::Database)
      << err.what();
}

// Runs one statement; a failure fails the test.
inline void MustExec(DB& db, std::string_view sql, std::vector<Value> args = {}) {
  auto r = db.Execute(Ctx(), sql, args);
  EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().what();
}

// The user tables of the database, by name.
inline std::vector<std::string> Tables(DB& db) {
  auto rows = db.Query(Ctx(),
                       "SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_TRUE(rows.has_value()) << rows.error().what();
  std::vector<std::string> names;
  if (rows) {
    for (const auto& row : *rows) names.push_back(*row.at(0).Text());
  }
  return names;
}

// The first value of the first row of a query, as text.
inline std::string Scalar(DB& db, std::string_view sql) {
  auto rows = db.Query(Ctx(), sql);
  EXPECT_TRUE(rows.has_value()) << rows.error().what();
  if (!rows || rows->empty() || rows->front().empty()) return "<none>";
  const Value& v = rows->front()[0];
  if (auto* i = v.Integer()) return std::to_string(*i);
  if (auto* t = v.Text()) return *t;
  return "<other>";
}

// Holds a connection's turn, and with it SQLite's write lock, in an open
// "BEGIN IMMEDIATE" transaction (after running sql, when given) until released.
class TurnHolder {
 public:
  explicit TurnHolder(Conn& conn, std::string sql = {}) {
    thread_ = std::thread([this, &conn, sql = std::move(sql)] {
      err_ = conn.Transaction(Ctx(), [&](Session& session) -> base::Err {
        base::Err err;
        if (!sql.empty()) {
          if (auto r = session.Execute(sql); !r) err = r.error();
        }
        holding_.set_value();
        release_.get_future().wait();
        return err;
      });
    });
    holding_.get_future().wait();
  }
  // Commits and waits for the holder; its error.
  base::Err Release() {
    release_.set_value();
    thread_.join();
    return err_;
  }
  ~TurnHolder() {
    if (thread_.joinable()) (void)Release();
  }
  TurnHolder(const TurnHolder&) = delete;
  TurnHolder& operator=(const TurnHolder&) = delete;

 private:
  std::promise<void> holding_;
  std::promise<void> release_;
  base::Err err_;
  std::thread thread_;
};

using Schema = std::map<std::string, std::vector<std::string>>;

// Every user table with its columns as "name TYPE[ NOT NULL][ DEFAULT x][ PK]".
inline Schema SchemaOf(DB& db) {
  Schema schema;
  for (const auto& table : Tables(db)) {
    const Value name[] = {table};
    auto rows = db.Query(Ctx(),
                         "SELECT name, type, \"notnull\", dflt_value, pk "
                         "FROM pragma_table_info(?)",
                         name);
    EXPECT_TRUE(rows.has_value()) << rows.error().what();
    if (!rows) continue;
    for (const auto& row : *rows) {
      std::string column = *row[0].Text() + " " + *row[1].Text();
      if (*row[2].Integer() != 0) column += " NOT NULL";
      if (auto* dflt = row[3].Text()) column += " DEFAULT " + *dflt;
      if (*row[4].Integer() != 0) column += " PK";
      schema[table].push_back(column);
    }
  }
  return schema;
}

// The schema after every migration.
inline const Schema& WantSchema() {
  static const Schema want = {
      {"schema_migrations", {"version INTEGER PK", "applied_at INTEGER NOT NULL"}},
      {"notes",
       {"id INTEGER PK", "title TEXT NOT NULL", "body TEXT NOT NULL DEFAULT ''",
        "created_at INTEGER NOT NULL", "updated_at INTEGER NOT NULL"}},
      {"app_kv", {"key TEXT PK", "value TEXT NOT NULL", "updated_at INTEGER NOT NULL"}},
      {"proj_state", {"key TEXT PK", "value TEXT NOT NULL"}},
      {"proj_repos",
       {"path TEXT PK", "name TEXT NOT NULL", "remote TEXT NOT NULL DEFAULT ''",
        "branch TEXT NOT NULL DEFAULT ''", "mtime INTEGER NOT NULL DEFAULT 0",
        "pos INTEGER NOT NULL"}},
      {"proj_roots", {"path TEXT PK", "pos INTEGER NOT NULL"}},
      {"proj_hidden", {"path TEXT PK"}},
      {"git_rewrites",
       {"id INTEGER PK", "repo_id TEXT NOT NULL", "kind TEXT NOT NULL", "old_base TEXT NOT NULL",
        "old_tip TEXT NOT NULL", "new_base TEXT NOT NULL", "new_tip TEXT NOT NULL",
        "created_at INTEGER NOT NULL"}},
  };
  return want;
}

}  // namespace larkspire::store::testutil
