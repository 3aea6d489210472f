#pragma once

// A thin layer over one SQLite connection: statements with bound parameters
// only, rows read back as typed values, transactions begun with
// "BEGIN IMMEDIATE", and every failure returned as a value.
//
// One Conn serves every thread of the process. Callers take turns: a call
// waits for the statement (or transaction) before it to finish, gives up with
// its context's error when the context ends first, and is interrupted when its
// context ends while its statement runs. After Close every call fails with
// ErrClosed.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/context.h"
#include "base/error.h"

struct sqlite3;  // the library's connection; its header stays in conn.cpp

namespace larkspire::store {

// The failure of every call on a closed connection, compared by identity.
inline const base::Err ErrClosed = base::New("sqlite: database is closed");

// A failure reported by SQLite, with its extended result code.
class SqliteFailure final : public base::Failure {
 public:
  SqliteFailure(int code, std::string message) : code_(code), message_(std::move(message)) {}
  // "sqlite: <message> (<code>)".
  std::string what() const override;
  int Code() const { return code_; }
  // The primary result code (SQLITE_BUSY for every kind of busy, and so on).
  int PrimaryCode() const { return code_ & 0xff; }

 private:
  int code_;
  std::string message_;
};

// Bytes stored as a blob, as opposed to text.
struct Blob {
  std::string Data;
  friend bool operator==(const Blob&, const Blob&) = default;
};

// One bound argument or one column value: null, integer, real, text or bytes.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T v)
      : v_(static_cast<int64_t>(v)) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Blob v) : v_(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  // The value when it has that type, else null.
  const int64_t* Integer() const { return std::get_if<int64_t>(&v_); }
  const double* Real() const { return std::get_if<double>(&v_); }
  const std::string* Text() const { return std::get_if<std::string>(&v_); }
  const Blob* Bytes() const { return std::get_if<Blob>(&v_); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, int64_t, double, std::string, Blob> v_;
};

using Row = std::vector<Value>;

struct ExecResult {
  int64_t RowsAffected = 0;
  int64_t LastInsertID = 0;
};

// One statement of a transaction.
struct Statement {
  std::string SQL;
  std::vector<Value> Args;
};

// The connection as its current holder uses it: valid only inside the
// callback of Conn::Transaction. Each call checks the holder's context first.
class Session {
 public:
  // Runs one statement to its end. A text holding more than one statement is
  // refused rather than run in part.
  base::Result<ExecResult> Execute(std::string_view sql, std::span<const Value> args = {});
  base::Result<std::vector<Row>> Query(std::string_view sql, std::span<const Value> args = {});

 private:
  friend class Conn;
  Session(sqlite3* db, const base::Context& ctx) : db_(db), ctx_(ctx) {}
  base::Err run(std::string_view sql, std::span<const Value> args, std::vector<Row>* rows);

  sqlite3* db_;
  const base::Context& ctx_;
};

class Conn {
 public:
  // Opens path (":memory:" for a database held in memory) read-write,
  // creating it when missing, serialised, with extended result codes and a
  // busy wait of 5 seconds. A file that can only be read is refused.
  static base::Result<std::unique_ptr<Conn>> Open(const std::string& path);

  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  base::Result<ExecResult> Execute(const base::Context& ctx, std::string_view sql,
                                   std::span<const Value> args = {});
  base::Result<std::vector<Row>> Query(const base::Context& ctx, std::string_view sql,
                                       std::span<const Value> args = {});

  // "BEGIN IMMEDIATE", every statement in order, "COMMIT". The first failure
  // rolls back and fails as "sqlite: statement <index>: <cause>"; so does a
  // context that ends between statements.
  base::Err Transaction(const base::Context& ctx, std::span<const Statement> statements);

  // "BEGIN IMMEDIATE", fn, "COMMIT"; rolls back and returns fn's error when fn
  // fails. No other caller's statement runs in between, so fn works through
  // its Session only: a call on this Conn from inside fn would wait for ever.
  base::Err Transaction(const base::Context& ctx, const std::function<base::Err(Session&)>& fn);

  // Copies the database into the existing, empty file target with SQLite's
  // online backup, a few pages per turn so that other callers keep working in
  // between. The copy is one consistent state of the database: writes made
  // meanwhile through this connection are carried into it, and a write by
  // another connection restarts it.
  base::Err BackupInto(const base::Context& ctx, const std::string& target);

  // Closes the connection once, after the running statement; later calls of
  // anything fail with ErrClosed and a second Close returns nothing.
  base::Err Close();

  // Test hooks, so that a test can act once a call has reached a state
  // instead of sleeping and hoping. Each is called on the thread of the
  // call; none is set in production. Set them while no call runs.
  struct TestHooks {
    // A call found the turn taken and waits for it. Called with the turn's
    // lock held: whatever the hook sets off reaches the call once it waits.
    std::function<void()> WaitingForTurn = nullptr;
    // A statement has begun to run: an interrupt now reaches it.
    std::function<void()> StatementRunning = nullptr;
  };
  void SetTestHooks(TestHooks hooks);

 private:
  struct Turn;
  struct Interrupter;
  explicit Conn(sqlite3* db);

  // Waits for the turn (or the context's end), then runs fn with the open
  // connection while the end of ctx interrupts its statements.
  base::Err withTurn(const base::Context& ctx, const std::function<base::Err(sqlite3* db)>& fn);

  sqlite3* db_;  // null once closed; read and changed only while holding the turn
  std::shared_ptr<Turn> turn_;
  std::shared_ptr<Interrupter> interrupter_;
  std::function<void()> statementRunning_;  // TestHooks::StatementRunning
};

// Test hook: called whenever a connection opened after it was set sleeps in
// SQLite's busy wait, i.e. another connection holds a lock it needs. Null
// (the default) calls nothing; production never sets it.
void SetBusySleepHookForTesting(std::function<void()> hook);

}  // namespace larkspire::store
