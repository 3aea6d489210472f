#include "store/db.h"

#include <sys/stat.h>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"

namespace larkspire::store {
namespace {

namespace codes = apperr::codes;

// Run in this order on every new connection.
constexpr std::string_view kPragmas[] = {
    "PRAGMA journal_mode=WAL",  "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON",
    "PRAGMA busy_timeout=5000", "PRAGMA temp_store=MEMORY",
};

// Open runs this each time, so it must do nothing when the table exists. The primary key keeps a
// version from being recorded twice.
constexpr std::string_view kMigrationsTableSQL =
    "CREATE TABLE IF NOT EXISTS schema_migrations "
    "(version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)";

}  // namespace

DB::DB(std::string path, logging::SLogger logger, std::unique_ptr<Conn> conn,
       std::vector<MigrationFile> migrations)
    : path_(std::move(path)),
      logger_(std::move(logger)),
      migrationFiles_(std::move(migrations)),
      conn_(std::move(conn)) {}

// A destructor cannot report a failed close, so a caller who wants to know calls Close first; this
// second call then does nothing.
DB::~DB() {
  (void)Close();
}

base::Result<std::shared_ptr<DB>> DB::Open(const base::Context& ctx, const std::string& path,
                                           logging::SLogger logger) {
  return Open(ctx, path, std::move(logger), EmbeddedMigrationFiles());
}

base::Result<std::shared_ptr<DB>> DB::Open(const base::Context& ctx, const std::string& path,
                                           logging::SLogger logger,
                                           std::vector<MigrationFile> migrations) {
  const bool memory = path == kMemoryPath;
  bool existed = false;
  if (!memory) {
    struct stat st;
    // Has to be asked before Conn::Open creates the file, or a brand-new database would count as
    // an existing one and be backed up while still empty.
    existed = ::stat(path.c_str(), &st) == 0;
    if (auto err = base::MkdirAll(base::DirName(path), 0755)) {
      return base::Fail(apperr::Wrap(codes::IO, "store.mkdir", err));
    }
  }
  auto conn = Conn::Open(path);
  if (!conn) return base::Fail(apperr::Wrap(codes::Database, "store.open", conn.error()));
  // The write-ahead log and its index take the file's mode when they appear.
  if (!memory) (void)::chmod(path.c_str(), 0600);

  // From here on a failure destroys db, which closes the connection.
  std::shared_ptr<DB> db(new DB(path, logger, std::move(*conn), std::move(migrations)));
  for (auto pragma : kPragmas) {
    // SQLite reads a file's header at first access, so a file that is not a database gets past
    // Conn::Open and fails here.
    if (auto r = db->conn_->Execute(ctx, pragma); !r) {
      return base::Fail(apperr::Wrap(codes::Database, "store.pragma", r.error()));
    }
  }
  if (auto r = db->conn_->Execute(ctx, kMigrationsTableSQL); !r) {
    return base::Fail(apperr::Wrap(codes::Database, "store.migrate.table", r.error()));
  }
  TRY(db->refuseNewerSchema(ctx));
  auto todo = TRY(db->pending(ctx));
  // For example, a file at version 2 opened with three migrations is copied first, then gets the
  // third; a new file has all three pending but nothing worth copying.
  if (!todo.empty() && !memory && existed) {
    auto folder = base::JoinPath(base::DirName(path), kBackupFolder);
    if (auto backup = db->BackupTo(ctx, folder, kKeepBackups); !backup) {
      logger.Warn("pre-migration backup failed", "err", backup.error());
    }
  }
  TRY(db->Migrate(ctx));
  logger.Info("database ready", "path", path);
  return db;
}

base::Err DB::Close() {
  std::lock_guard lock(backupMu_);
  return apperr::Wrap(codes::Database, "store.close", conn_->Close());
}

base::Result<DBHealth> DB::Health(const base::Context& ctx) {
  DBHealth health;
  health.SchemaVersion = TRY(SchemaVersion(ctx));
  struct stat st;
  // Counts the main file alone, so recent writes still in the write-ahead log do not show. A
  // failed stat leaves 0 and does not fail the call.
  if (!inMemory() && ::stat(path_.c_str(), &st) == 0) health.Size = st.st_size;
  return health;
}

base::Result<ExecResult> DB::Execute(const base::Context& ctx, std::string_view sql,
                                     std::span<const Value> args) {
  auto r = conn_->Execute(ctx, sql, args);
  // The cause stays inside the wrapped error, so callers can still test it with base::Is, for
  // ErrClosed say.
  if (!r) return base::Fail(apperr::Wrap(codes::Database, "store.exec", r.error()));
  return r;
}

base::Result<std::vector<Row>> DB::Query(const base::Context& ctx, std::string_view sql,
                                         std::span<const Value> args) {
  auto r = conn_->Query(ctx, sql, args);
  if (!r) return base::Fail(apperr::Wrap(codes::Database, "store.query", r.error()));
  return r;
}

}  // namespace larkspire::store
