#pragma once

// The application's own small database, "app.db" in the user-data folder: one
// store object opened once at start-up, brought up to date from the embedded
// migrations, shared by every window and service, and closed once at
// shutdown. Every operation may be called from any thread; statements run one
// at a time on the single connection. After Close every operation fails with
// code "database" wrapping ErrClosed.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "model/diagnostics.h"
#include "store/conn.h"
#include "store/migrations.h"

namespace larkspire::store {

// The path that opens a database held in memory.
inline constexpr std::string_view kMemoryPath = ":memory:";

// Where callers keep backups (inside the database's folder) and how many.
inline constexpr std::string_view kBackupFolder = "backups";
inline constexpr int kKeepBackups = 5;

struct DBHealth {
  int64_t Size = 0;           // bytes of the database file; 0 in memory or when unreadable
  int64_t SchemaVersion = 0;  // highest applied migration
};

class DB {
 public:
  // Opens path (kMemoryPath for a database in memory), creating its folder
  // and the file as needed, sets the connection's pragmas and applies the
  // pending migrations; an existing file is backed up into kBackupFolder
  // beside it before any migration runs. logger may be empty.
  static base::Result<std::shared_ptr<DB>> Open(const base::Context& ctx, const std::string& path,
                                                logging::SLogger logger = {});
  // The same with migrations other than the embedded ones, for tests.
  static base::Result<std::shared_ptr<DB>> Open(const base::Context& ctx, const std::string& path,
                                                logging::SLogger logger,
                                                std::vector<MigrationFile> migrations);

  ~DB();
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  // Closes the connection once, after a running backup and statement; a
  // second call returns nothing.
  base::Err Close();
  const std::string& Path() const { return path_; }

  // Applies every migration not yet recorded, in version order. Each one and
  // its record commit together; those applied before a failure stay.
  base::Err Migrate(const base::Context& ctx);
  // The highest applied version; 0 when none.
  base::Result<int64_t> SchemaVersion(const base::Context& ctx);
  base::Result<DBHealth> Health(const base::Context& ctx);

  // Copies the database into a new file of folder (made with mode 0700) and
  // keeps the newest keep files there (5 when keep <= 0). One backup runs at a
  // time; the database stays in use meanwhile.
  base::Result<model::Backup> BackupTo(const base::Context& ctx, const std::string& folder,
                                       int keep);
  // Refreshes the query planner's statistics, rebuilds the file compactly and
  // empties the write-ahead log.
  base::Err Vacuum(const base::Context& ctx);

  // One statement with bound arguments, for callers outside the store;
  // failures are code "database" with Op "store.exec" and "store.query".
  base::Result<ExecResult> Execute(const base::Context& ctx, std::string_view sql,
                                   std::span<const Value> args = {});
  base::Result<std::vector<Row>> Query(const base::Context& ctx, std::string_view sql,
                                       std::span<const Value> args = {});

 private:
  DB(std::string path, logging::SLogger logger, std::unique_ptr<Conn> conn,
     std::vector<MigrationFile> migrations);

  bool inMemory() const { return path_ == kMemoryPath; }
  base::Result<std::vector<Migration>> pending(const base::Context& ctx);
  // "PRAGMA wal_checkpoint(TRUNCATE)", failing also when it could not finish.
  base::Err checkpoint(const base::Context& ctx);

  const std::string path_;
  const logging::SLogger logger_;
  const std::vector<MigrationFile> migrationFiles_;
  // Lets one backup run at a time; Close takes it too, so it never cuts one
  // short. Taken before the connection's turn, never inside it.
  std::mutex backupMu_;
  std::unique_ptr<Conn> conn_;
};

}  // namespace larkspire::store
