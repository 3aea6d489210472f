/*
 * Exercises a single SQLite connection on a fresh WAL file for each test: how values are bound and
 * read back, which calls are refused, and how transactions, cancellation, locks and closing
 * behave. Tests that depend on two threads run the blocking call through std::async and wait for a
 * Signal raised from a hook, so the main thread acts once the other has reached the chosen point.
 * Such a test must free the other thread before any ASSERT can return, because the destructor of a
 * std::async future blocks until its thread ends.
 */
#include "store/conn.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/file.h"
#include "store/test_helpers.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::store {
namespace {

using ::larkspire::testing::IsOk;

using namespace std::chrono_literals;

using testing::Signal;
using testutil::Ctx;

// Uses EXPECT because ASSERT cannot return from a function with a result; a failed open therefore
// yields nullptr, which the caller has to check before use.
std::unique_ptr<Conn> MustOpenConn(const std::string& path) {
  auto conn = Conn::Open(path);
  EXPECT_THAT(conn, IsOk());
  return conn ? std::move(*conn) : nullptr;
}

class StoreConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = MustOpenConn(dir_.Join("conn.db"));
    ASSERT_TRUE(conn_);
    ASSERT_TRUE(conn_->Execute(Ctx(), "PRAGMA journal_mode=WAL"));
    // v has no declared type, so SQLite gives it no affinity and stores a value as it was bound; a
    // TEXT column would turn the integer cases into text.
    ASSERT_TRUE(conn_->Execute(Ctx(), "CREATE TABLE t (k TEXT PRIMARY KEY, v)"));
  }
  // The hooks a test set point at its own signals.
  void TearDown() override { conn_->SetTestHooks({}); }

  // Gives -1 when the query fails, a number no real count can equal, so the caller's comparison
  // fails too.
  int64_t count() {
    auto rows = conn_->Query(Ctx(), "SELECT COUNT(*) FROM t");
    EXPECT_THAT(rows, IsOk());
    return rows ? *rows->at(0).at(0).Integer() : -1;
  }

  // Declared before conn_ and hence destroyed after it: the connection is gone before the folder
  // that holds its file.
  testing::TempDir dir_;
  std::unique_ptr<Conn> conn_;
};

TEST_F(StoreConnTest, ValuesRoundTripWithTheirTypes) {
  struct Case {
    std::string name;
    Value value;
  };
  // The explicit lengths matter: built from a plain literal, the text would end at its first NUL
  // and hold just "a". The integer, -1099511627776, does not fit in 32 bits.
  const std::vector<Case> cases = {
      {"null", nullptr},
      {"integer", -(int64_t{1} << 40)},
      {"real", 2.5},
      {"text with a NUL byte and invalid UTF-8", std::string("a\0b\xff", 4)},
      {"empty text", ""},
      {"bytes", Blob{std::string("\x00\x01\x02", 3)}},
      {"text that looks like SQL stays a value", "x'); DROP TABLE t; --"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name serves as primary key, so two cases of the same name would fail at the INSERT.
    const Value args[] = {c.name, c.value};
    ASSERT_TRUE(conn_->Execute(Ctx(), "INSERT INTO t (k, v) VALUES (?, ?)", args));
    const Value key[] = {c.name};
    ASSERT_OK_AND_ASSIGN(auto rows, conn_->Query(Ctx(), "SELECT v FROM t WHERE k = ?", key));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(0).at(0), c.value);
  }
  EXPECT_EQ(count(), static_cast<int64_t>(cases.size()));
}

TEST_F(StoreConnTest, ExecuteReportsRowsAffectedAndLastInsertedRow) {
  const Value a[] = {"a", 1};
  ASSERT_OK_AND_ASSIGN(auto first, conn_->Execute(Ctx(), "INSERT INTO t (k, v) VALUES (?, ?)", a));
  const Value b[] = {"b", 1};
  ASSERT_OK_AND_ASSIGN(auto second, conn_->Execute(Ctx(), "INSERT INTO t (k, v) VALUES (?, ?)", b));
  EXPECT_EQ(second.RowsAffected, 1);
  // Compared with the first id and not with a fixed number: SQLite gives a new row the highest
  // rowid plus one.
  EXPECT_EQ(second.LastInsertID, first.LastInsertID + 1);
  ASSERT_OK_AND_ASSIGN(auto updated, conn_->Execute(Ctx(), "UPDATE t SET v = 2"));
  EXPECT_EQ(updated.RowsAffected, 2);
}

TEST_F(StoreConnTest, RefusesWhatItCannotRunWhole) {
  struct Case {
    std::string name;
    std::string sql;
    std::vector<Value> args;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"two statements",
       "INSERT INTO t (k) VALUES ('a'); DELETE FROM t",
       {},
       "sqlite: more than one statement in one call"},
      {"too few arguments",
       "INSERT INTO t (k, v) VALUES (?, ?)",
       {"a"},
       "sqlite: 1 arguments for 2 parameters"},
      {"too many arguments", "DELETE FROM t", {"a"}, "sqlite: 1 arguments for 0 parameters"},
      {"bad SQL", "INSERT INTO nowhere VALUES (1)", {}, "sqlite: no such table: nowhere (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = conn_->Execute(Ctx(), c.sql, c.args);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().what(), c.want);
  }
  // A row left here would mean that one of the refused INSERTs ran after all.
  EXPECT_EQ(count(), 0);
  // A trailing semicolon and comment are not a second statement.
  EXPECT_TRUE(conn_->Execute(Ctx(), "INSERT INTO t (k) VALUES ('a'); -- done\n"));
  EXPECT_EQ(count(), 1);
}

TEST_F(StoreConnTest, TransactionRollsBackAtTheFirstFailure) {
  const std::vector<Statement> statements = {
      {"INSERT INTO t (k, v) VALUES (?, ?)", {"a", 1}},
      {"INSERT INTO t (k, v) VALUES (?, ?)", {"a", 2}},  // the key is taken
      {"INSERT INTO t (k, v) VALUES (?, ?)", {"c", 3}},
  };
  auto err = conn_->Transaction(Ctx(), statements);
  ASSERT_TRUE(err);
  // Statements are counted from 0, so "statement 1" is the second one, whose key "a" the first has
  // just taken.
  EXPECT_TRUE(err.what().starts_with("sqlite: statement 1: sqlite: UNIQUE constraint failed"))
      << err.what();
  EXPECT_EQ(count(), 0);

  // An Err is true when it holds a failure, the reverse of a Result, so ASSERT_FALSE demands
  // success here. The same INSERT of "a" can succeed only because the rollback freed the key.
  ASSERT_FALSE(conn_->Transaction(Ctx(), std::span(statements).first(1)));
  EXPECT_EQ(count(), 1);
}

TEST_F(StoreConnTest, CancellationBetweenStatementsRollsBack) {
  auto [ctx, cancel] = base::WithCancel(Ctx());
  auto err = conn_->Transaction(ctx, [&](Session& session) -> base::Err {
    const Value args[] = {"a", 1};
    if (auto r = session.Execute("INSERT INTO t (k, v) VALUES (?, ?)", args); !r) return r.error();
    // Cancelled on the thread that runs the callback, so the first INSERT is surely done and the
    // second not yet begun; no signal is needed.
    cancel();
    auto second = session.Execute("INSERT INTO t (k) VALUES ('b')");
    return second ? nullptr : second.error();
  });
  EXPECT_TRUE(base::Is(err, base::Canceled)) << err.what();
  // The rollback has to work although ctx is already cancelled. Were the transaction still open,
  // this connection would see its own uncommitted row and count 1.
  EXPECT_EQ(count(), 0);
  // The connection is left outside any transaction for the next caller.
  EXPECT_TRUE(conn_->Execute(Ctx(), "INSERT INTO t (k) VALUES ('c')"));
  EXPECT_EQ(count(), 1);
}

TEST_F(StoreConnTest, CancellingTheContextInterruptsARunningStatement) {
  auto [ctx, cancel] = base::WithCancel(Ctx());
  Signal running;
  conn_->SetTestHooks({.StatementRunning = running.Hook()});
  // The init-capture gives the thread its own copy of ctx, while the rest is captured by reference
  // and must outlive the future.
  auto result = std::async(std::launch::async, [&, ctx = ctx] {
    // Counts for ever unless interrupted.
    return conn_->Query(ctx,
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                        "SELECT COUNT(*) FROM c");
  });
  const bool started = running.Wait();
  // Cancels before looking at started: if the ASSERT returned first, the future's destructor would
  // wait for a query that never ends.
  cancel();
  ASSERT_TRUE(started);
  auto rows = result.get();
  ASSERT_FALSE(rows.has_value());
  EXPECT_TRUE(base::Is(rows.error(), base::Canceled)) << rows.error().what();
  EXPECT_TRUE(conn_->Execute(Ctx(), "INSERT INTO t (k) VALUES ('after')"));
}

TEST_F(StoreConnTest, WaitingForTheTurnEndsWithTheContext) {
  Signal waiting;
  conn_->SetTestHooks({.WaitingForTurn = waiting.Hook()});
  testutil::TurnHolder holder(*conn_, "INSERT INTO t (k) VALUES ('holder')");
  auto [ctx, cancel] = base::WithCancel(Ctx());
  auto waiter = std::async(std::launch::async, [&, ctx = ctx] {
    return conn_->Execute(ctx, "INSERT INTO t (k) VALUES ('waiter')");
  });
  const bool waited = waiting.Wait();
  // Comes before the ASSERT for the same reason: waiter is destroyed before holder, so it would be
  // joined while the turn is still taken.
  cancel();
  ASSERT_TRUE(waited);
  auto r = waiter.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), base::Canceled)) << r.error().what();
  EXPECT_FALSE(holder.Release());
  // The one row is the holder's; the waiter's INSERT never ran.
  EXPECT_EQ(count(), 1);
}

TEST_F(StoreConnTest, AWriteWaitsForAnotherConnectionsLock) {
  Signal sleeping;
  // Takes the hook away on every exit from the test, a failed ASSERT included, and before
  // sleeping, declared earlier, is destroyed.
  struct hookInPlace {
    explicit hookInPlace(Signal& s) { SetBusySleepHookForTesting(s.Hook()); }
    ~hookInPlace() { SetBusySleepHookForTesting(nullptr); }
  } hook(sleeping);
  auto writing = MustOpenConn(dir_.Join("conn.db"));  // opened with the hook in place
  ASSERT_TRUE(writing);
  testutil::TurnHolder holder(
      *conn_, "INSERT INTO t (k) VALUES ('holder')");  // BEGIN IMMEDIATE: the write lock

  auto writer = std::async(std::launch::async, [&] {
    auto r = writing->Execute(Ctx(), "INSERT INTO t (k) VALUES ('writer')");
    // Wait then returns even if the writer never slept; the missing busy wait shows up as a failed
    // r below, since the holder still has the lock.
    sleeping.Raise();  // without a busy wait, the write ends here at once
    return r;
  });
  ASSERT_TRUE(sleeping.Wait());
  // Has to precede writer.get(), which would otherwise wait for a lock this thread holds.
  ASSERT_FALSE(holder.Release());
  auto r = writer.get();
  EXPECT_THAT(r, IsOk());
  EXPECT_EQ(count(), 2);
}

TEST_F(StoreConnTest, EveryCallFailsAfterClose) {
  ASSERT_FALSE(conn_->Close());
  EXPECT_FALSE(conn_->Close());
  EXPECT_TRUE(base::Is(conn_->Execute(Ctx(), "SELECT 1").error(), ErrClosed));
  EXPECT_TRUE(base::Is(conn_->Query(Ctx(), "SELECT 1").error(), ErrClosed));
  // Even an empty list, with nothing to run, must report the closed connection.
  EXPECT_TRUE(base::Is(conn_->Transaction(Ctx(), std::vector<Statement>{}), ErrClosed));
  ASSERT_FALSE(base::WriteFileAtomic(dir_.Join("copy.db"), ""));
  EXPECT_TRUE(base::Is(conn_->BackupInto(Ctx(), dir_.Join("copy.db")), ErrClosed));
}

}  // namespace
}  // namespace larkspire::store
