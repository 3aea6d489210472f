/*
 * Runs SQL on one SQLite handle shared by threads. Statements, transactions and backup steps pass
 * through withTurn, which waits for exclusive use of the handle, arms the Interrupter for the
 * caller's context and then runs a callback; a Session made inside that callback prepares, binds
 * and steps the statements. A transaction keeps one turn from BEGIN to COMMIT or ROLLBACK, while
 * BackupInto takes a new turn for every batch of pages. Turn and Interrupter are held by shared
 * pointers because context callbacks use them too.
 */
#include "store/conn.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "base/strings.h"

namespace larkspire::store {
namespace {

// The wait happens inside SQLite with the turn held, so other callers of the same Conn wait with
// it.
constexpr int kBusyTimeoutMillis = 5000;
// Pages copied per turn of an online backup; other callers run in between.
constexpr int kBackupPagesPerTurn = 128;

struct StmtCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtCloser>;

struct DBCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DBPtr = std::unique_ptr<sqlite3, DBCloser>;

// Finishing a backup that has not reached its last page abandons it, so an early return from
// BackupInto needs no cleanup of its own.
struct BackupCloser {
  void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};
using BackupPtr = std::unique_ptr<sqlite3_backup, BackupCloser>;

// Connections opened while a busy-sleep hook is set use this VFS: the
// process's default one, but with a sleep that calls the hook first. SQLite
// keeps using a registered VFS until the process ends, so it is never freed.
struct busySleepVfs {
  std::mutex mu;
  std::function<void()> hook;
  sqlite3_vfs* base = nullptr;
  sqlite3_vfs shim{};

  static busySleepVfs& Get() {
    static auto* vfs = new busySleepVfs;
    return *vfs;
  }
  static int Sleep(sqlite3_vfs*, int micros) {
    auto& vfs = Get();
    std::function<void()> hook;
    {
      std::lock_guard lock(vfs.mu);
      hook = vfs.hook;
    }
    if (hook) hook();
    return vfs.base->xSleep(vfs.base, micros);
  }
};

int traceStatement(unsigned, void* hook, void*, void*) {
  (*static_cast<std::function<void()>*>(hook))();
  return 0;
}

base::Err sqliteError(int code, std::string message) {
  return std::make_shared<const SqliteFailure>(code, std::move(message));
}

// The failure of the last call on db, which returned rc.
base::Err lastError(sqlite3* db, int rc) {
  if (db == nullptr) return sqliteError(rc, sqlite3_errstr(rc));
  // The message belongs to the handle's latest call, so it has to be read before another call is
  // made on it.
  return sqliteError(rc, sqlite3_errmsg(db));
}

base::Err bind(sqlite3* db, sqlite3_stmt* stmt, int index, const Value& value) {
  int rc;
  if (value.IsNull()) {
    rc = sqlite3_bind_null(stmt, index);
  } else if (auto* i = value.Integer()) {
    rc = sqlite3_bind_int64(stmt, index, *i);
  } else if (auto* r = value.Real()) {
    rc = sqlite3_bind_double(stmt, index, *r);
  } else if (auto* text = value.Text()) {
    // The arguments outlive the statement's run, so SQLite need not copy them.
    rc = sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
  } else {
    const std::string& bytes = value.Bytes()->Data;
    // data() of an empty string is not null, so an empty blob is stored as a blob of length 0; a
    // null pointer here would bind NULL.
    rc = sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC);
  }
  return rc == SQLITE_OK ? nullptr : lastError(db, rc);
}

Value column(sqlite3_stmt* stmt, int index) {
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, index);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, index);
    case SQLITE_TEXT: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
      // The length is asked for after the text, so it counts the bytes of the form just fetched.
      return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, index)));
    }
    case SQLITE_BLOB: {
      auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, index));
      return Blob{
          std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, index)))};
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::string SqliteFailure::what() const {
  return fmt::format("sqlite: {} ({})", message_, code_);
}

// Whose turn it is on the connection: one caller at a time.
struct Conn::Turn {
  std::mutex mu;
  std::condition_variable cv;
  bool held = false;
  std::function<void()> waiting;  // TestHooks::WaitingForTurn

  // Waits until the turn is free and takes it, or returns the context's error
  // once the context ends.
  static base::Err Acquire(const std::shared_ptr<Turn>& turn, const base::Context& ctx) {
    if (auto err = ctx.Err()) return err;
    {
      std::lock_guard lock(turn->mu);
      if (!turn->held) {
        turn->held = true;
        return nullptr;
      }
    }
    // The callback may run at once on this thread, so it is registered with no
    // lock held, and the wait below never calls into the context.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto registration = ctx.OnDone([turn, ended] {
      ended->store(true);
      // Taking the lock before notifying keeps the wake-up from falling between the waiter's check
      // and its sleep, where it would be lost.
      std::lock_guard lock(turn->mu);
      turn->cv.notify_all();
    });
    {
      std::unique_lock lock(turn->mu);
      if (turn->held && !ended->load() && turn->waiting) turn->waiting();
      turn->cv.wait(lock, [&] { return !turn->held || ended->load(); });
      // A free turn is taken even when the context has ended meanwhile. Release wakes a single
      // waiter, and one that left without taking the turn could use up the wake-up that another
      // waiter needs.
      if (!turn->held) {
        turn->held = true;
        return nullptr;
      }
    }
    return ctx.Err();
  }

  void Release() {
    {
      std::lock_guard lock(mu);
      held = false;
    }
    // One waiter is enough, as only one can take the turn. A newcomer in Acquire may still get in
    // first, so turns do not follow the order of arrival.
    cv.notify_one();
  }
};

// Interrupts the statements of one holder of the turn when its context ends.
// Each holding is a numbered generation; a late callback of an earlier holder
// finds another number and does nothing.
struct Conn::Interrupter {
  std::mutex mu;
  sqlite3* db = nullptr;
  uint64_t generation = 0;
  bool armed = false;

  uint64_t Arm(sqlite3* conn) {
    std::lock_guard lock(mu);
    db = conn;
    armed = true;
    return ++generation;
  }
  // After this no interrupt reaches the connection until the next Arm.
  void Disarm() {
    std::lock_guard lock(mu);
    armed = false;
  }
  void Interrupt(uint64_t gen) {
    std::lock_guard lock(mu);
    // The lock is held across the interrupt, so Disarm and Close wait for it and the handle cannot
    // be closed under it. If one holder had number 1 and the next has 2, a late call with 1 does
    // nothing.
    if (armed && gen == generation && db != nullptr) sqlite3_interrupt(db);
  }
};

base::Result<std::unique_ptr<Conn>> Conn::Open(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  DBPtr db(raw);
  if (rc != SQLITE_OK) return base::Fail(lastError(db.get(), rc));
  // SQLite quietly falls back to reading when the file cannot be opened for
  // writing; every later write would then fail far from the cause.
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    return base::Fail(
        sqliteError(SQLITE_READONLY, fmt::format("{} cannot be opened for writing", path)));
  }
  // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff gives 5, SQLITE_BUSY.
  sqlite3_extended_result_codes(db.get(), 1);
  rc = sqlite3_busy_timeout(db.get(), kBusyTimeoutMillis);
  if (rc != SQLITE_OK) return base::Fail(lastError(db.get(), rc));
  return std::unique_ptr<Conn>(new Conn(db.release()));
}

Conn::Conn(sqlite3* db)
    : db_(db), turn_(std::make_shared<Turn>()), interrupter_(std::make_shared<Interrupter>()) {}

Conn::~Conn() {
  (void)Close();
}

base::Err Conn::withTurn(const base::Context& ctx,
                         const std::function<base::Err(sqlite3* db)>& fn) {
  if (auto err = Turn::Acquire(turn_, ctx)) return err;
  struct Releaser {
    Turn& turn;
    Interrupter& interrupter;
    ~Releaser() {
      // Disarm has to come before Release: afterwards the next holder may have armed itself, and
      // this would switch off its interrupts.
      interrupter.Disarm();
      turn.Release();
    }
  } releaser{*turn_, *interrupter_};
  if (db_ == nullptr) return ErrClosed;
  uint64_t gen = interrupter_->Arm(db_);
  auto registration =
      ctx.OnDone([interrupter = interrupter_, gen] { interrupter->Interrupt(gen); });
  return fn(db_);
}

base::Err Session::run(std::string_view sql, std::span<const Value> args, std::vector<Row>* rows) {
  // An interrupt that falls between two statements has no effect in SQLite, so an ended context is
  // caught here.
  if (auto err = ctx_.Err()) return err;
  if (sql.size() > static_cast<size_t>(INT_MAX)) return base::New("sqlite: statement too long");
  // An interrupted statement failed because its caller's context ended.
  auto fail = [&](int rc) {
    if ((rc & 0xff) == SQLITE_INTERRUPT) {
      if (auto err = ctx_.Err()) return err;
    }
    return lastError(db_, rc);
  };

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) return fail(rc);
  // The tail is what follows the first statement, which has not run yet. After "SELECT 1; -- x" it
  // is a comment and prepares to no statement, so the call goes on; after "SELECT 1; SELECT 2" it
  // yields a second statement and the call fails with nothing run.
  std::string_view rest(tail, static_cast<size_t>(sql.data() + sql.size() - tail));
  if (!base::TrimSpace(rest).empty()) {
    // Only white space, comments and semicolons may follow the statement.
    sqlite3_stmt* next = nullptr;
    rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
    StmtPtr nextStmt(next);
    if (rc != SQLITE_OK) return fail(rc);
    if (nextStmt) return base::New("sqlite: more than one statement in one call");
  }
  if (!stmt) {  // nothing but white space or comments
    if (!args.empty()) return base::Errorf("sqlite: {} arguments for 0 parameters", args.size());
    return nullptr;
  }

  int params = sqlite3_bind_parameter_count(stmt.get());
  // SQLite would treat a parameter left unbound as NULL, so a missing argument has to be caught
  // here.
  if (static_cast<size_t>(params) != args.size()) {
    return base::Errorf("sqlite: {} arguments for {} parameters", args.size(), params);
  }
  for (int i = 0; i < params; ++i) {
    if (auto err = bind(db_, stmt.get(), i + 1, args[static_cast<size_t>(i)])) return err;
  }

  for (;;) {
    rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return nullptr;
    if (rc != SQLITE_ROW) return fail(rc);
    if (rows == nullptr) continue;
    int n = sqlite3_column_count(stmt.get());
    Row row;
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(column(stmt.get(), i));
    rows->push_back(std::move(row));
  }
}

base::Result<ExecResult> Session::Execute(std::string_view sql, std::span<const Value> args) {
  if (auto err = run(sql, args, nullptr)) return base::Fail(err);
  // Both numbers belong to the handle, so they are read within the same turn. A statement such as
  // CREATE or BEGIN does not reset them and repeats those of an earlier change.
  return ExecResult{sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

base::Result<std::vector<Row>> Session::Query(std::string_view sql, std::span<const Value> args) {
  std::vector<Row> rows;
  if (auto err = run(sql, args, &rows)) return base::Fail(err);
  return rows;
}

base::Result<ExecResult> Conn::Execute(const base::Context& ctx, std::string_view sql,
                                       std::span<const Value> args) {
  ExecResult result;
  auto err = withTurn(ctx, [&](sqlite3* db) -> base::Err {
    Session session(db, ctx);
    auto r = session.Execute(sql, args);
    if (!r) return r.error();
    result = *r;
    return nullptr;
  });
  if (err) return base::Fail(err);
  return result;
}

base::Result<std::vector<Row>> Conn::Query(const base::Context& ctx, std::string_view sql,
                                           std::span<const Value> args) {
  std::vector<Row> rows;
  auto err = withTurn(ctx, [&](sqlite3* db) -> base::Err {
    Session session(db, ctx);
    auto r = session.Query(sql, args);
    if (!r) return r.error();
    rows = std::move(*r);
    return nullptr;
  });
  if (err) return base::Fail(err);
  return rows;
}

base::Err Conn::Transaction(const base::Context& ctx,
                            const std::function<base::Err(Session&)>& fn) {
  return withTurn(ctx, [&](sqlite3* db) -> base::Err {
    Session session(db, ctx);
    // IMMEDIATE takes the write lock at the start, so waiting for another connection happens here,
    // before fn has done any work. A failure at this point leaves nothing to roll back.
    if (auto begun = session.Execute("BEGIN IMMEDIATE"); !begun) return begun.error();
    base::Err err = fn(session);
    if (!err) {
      // COMMIT goes through the Session and so checks the context: if that ended during fn, the
      // transaction is rolled back although fn succeeded. A COMMIT that fails in SQLite goes on to
      // the rollback too.
      auto committed = session.Execute("COMMIT");
      if (committed) return nullptr;
      err = committed.error();
    }
    // The rollback must not be cut short by the caller's context, or the
    // transaction would stay open for the next caller.
    interrupter_->Disarm();
    // After some errors SQLite has already rolled back by itself; autocommit is then on again and
    // a ROLLBACK would fail.
    if (sqlite3_get_autocommit(db) == 0) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return err;
  });
}

base::Err Conn::Transaction(const base::Context& ctx, std::span<const Statement> statements) {
  return Transaction(ctx, [&](Session& session) -> base::Err {
    for (size_t i = 0; i < statements.size(); ++i) {
      auto r = session.Execute(statements[i].SQL, statements[i].Args);
      if (!r) return base::Wrapf(r.error(), "sqlite: statement {}", i);
    }
    return nullptr;
  });
}

base::Err Conn::BackupInto(const base::Context& ctx, const std::string& target) {
  sqlite3* rawDest = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &rawDest, SQLITE_OPEN_READWRITE, nullptr);
  DBPtr dest(rawDest);
  if (rc != SQLITE_OK) return lastError(dest.get(), rc);
  sqlite3_extended_result_codes(dest.get(), 1);

  BackupPtr backup;
  if (auto err = withTurn(ctx, [&](sqlite3* src) -> base::Err {
        backup.reset(sqlite3_backup_init(dest.get(), "main", src, "main"));
        return backup ? nullptr : lastError(dest.get(), sqlite3_errcode(dest.get()));
      })) {
    return err;
  }
  for (rc = SQLITE_OK; rc == SQLITE_OK;) {
    if (auto err = withTurn(ctx, [&](sqlite3*) -> base::Err {
          // OK means that pages remain, DONE ends the copy, and any other code, busy included,
          // ends it as a failure. A database of 300 pages takes three turns: 128, 128 and 44. A
          // context that ends in between is noticed when the next turn is asked for.
          rc = sqlite3_backup_step(backup.get(), kBackupPagesPerTurn);
          return nullptr;
        })) {
      return err;
    }
  }
  if (rc != SQLITE_DONE) return sqliteError(rc, sqlite3_errstr(rc));
  rc = sqlite3_backup_finish(backup.release());
  if (rc != SQLITE_OK) return lastError(dest.get(), rc);
  // Plain sqlite3_close reports a handle that is still in use instead of deferring the close. On
  // failure dest keeps the handle for its closer; on success it must let go, or the handle would
  // be closed twice.
  rc = sqlite3_close(dest.get());
  if (rc != SQLITE_OK) return lastError(dest.get(), rc);
  (void)dest.release();
  return nullptr;
}

void Conn::SetTestHooks(TestHooks hooks) {
  {
    std::lock_guard lock(turn_->mu);
    turn_->waiting = std::move(hooks.WaitingForTurn);
  }
  (void)withTurn(base::Context::Background(), [&](sqlite3* db) -> base::Err {
    statementRunning_ = std::move(hooks.StatementRunning);
    if (statementRunning_) {
      sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, &statementRunning_);
    } else {
      sqlite3_trace_v2(db, 0, nullptr, nullptr);
    }
    return nullptr;
  });
}

void SetBusySleepHookForTesting(std::function<void()> hook) {
  auto& vfs = busySleepVfs::Get();
  std::lock_guard lock(vfs.mu);
  if (vfs.base == nullptr) {
    // Looked up before the shim is registered as the default; afterwards the lookup would return
    // the shim, and its sleep would call itself without end.
    vfs.base = sqlite3_vfs_find(nullptr);
    vfs.shim = *vfs.base;
    vfs.shim.zName = "larkspire-busy-sleep-hook";
    vfs.shim.xSleep = busySleepVfs::Sleep;
    sqlite3_vfs_register(&vfs.shim, 1);
  }
  vfs.hook = std::move(hook);
}

base::Err Conn::Close() {
  (void)Turn::Acquire(turn_, base::Context::Background());
  // Callers that were waiting find db_ null once the turn is released and return ErrClosed; a
  // second Close finds null and has nothing to close.
  sqlite3* db = std::exchange(db_, nullptr);
  {
    std::lock_guard lock(interrupter_->mu);
    interrupter_->db = nullptr;
  }
  turn_->Release();
  if (db == nullptr) return nullptr;
  // The v2 call accepts a handle that a backup between two turns still uses: SQLite frees it once
  // that backup is finished, which happens after the backup's next turn fails with ErrClosed.
  int rc = sqlite3_close_v2(db);
  return rc == SQLITE_OK ? nullptr : sqliteError(rc, sqlite3_errstr(rc));
}

}  // namespace larkspire::store
