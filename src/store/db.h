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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "model/diagnostics.h"
#include "model/notes.h"
#include "model/rewrite.h"
#include "projects/index.h"
#include "store/conn.h"
#include "store/migrations.h"

namespace larkspire::store {

// The path that opens a database held in memory.
inline constexpr std::string_view kMemoryPath = ":memory:";

// Where callers keep backups (inside the database's folder) and how many.
inline constexpr std::string_view kBackupFolder = "backups";
inline constexpr int kKeepBackups = 5;

// Most records of one repository the rewrite journal keeps.
inline constexpr int64_t kKeepRewrites = 50;

struct DBHealth {
  int64_t Size = 0;           // bytes of the database file; 0 in memory or when unreadable
  int64_t SchemaVersion = 0;  // highest applied migration
};

// A rewrite the journal stored, and whether dropping the repository's records
// beyond the newest kKeepRewrites failed (code "database", Op
// "store.rewrites.prune"); the record is kept either way.
struct SavedRewrite {
  model::Rewrite Rewrite;
  base::Err PruneErr;
};

class DB : public projects::IndexStore {
 public:
  // Opens path (kMemoryPath for a database in memory), creating its folder
  // and the file as needed, sets the connection's pragmas and applies the
  // pending migrations; an existing file is backed up into kBackupFolder
  // beside it before any migration runs. logger may be empty.
  //
  // Refused before any backup or migration: a file that cannot be opened for
  // writing ("store.open"), and a database whose schema is newer than the
  // newest migration known here ("store.version").
  static base::Result<std::shared_ptr<DB>> Open(const base::Context& ctx, const std::string& path,
                                                logging::SLogger logger = {});
  // The same with migrations other than the embedded ones, for tests.
  static base::Result<std::shared_ptr<DB>> Open(const base::Context& ctx, const std::string& path,
                                                logging::SLogger logger,
                                                std::vector<MigrationFile> migrations);

  ~DB() override;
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

  // Notes, newest change first (the higher id first within one millisecond).
  // A query, trimmed, lists only the notes whose title or body holds it as
  // literal text, ignoring the case of ASCII letters. limit <= 0 means 500 and
  // is capped at 2000; a negative offset means 0.
  base::Result<std::vector<model::Note>> ListNotes(const base::Context& ctx,
                                                   const std::string& query, int64_t limit,
                                                   int64_t offset);
  base::Result<int64_t> NoteCount(const base::Context& ctx);
  // A missing note fails with code "not_found", message "note not found".
  base::Result<model::Note> GetNote(const base::Context& ctx, int64_t id);
  base::Result<model::Note> CreateNote(const base::Context& ctx, const std::string& title,
                                       const std::string& body);
  base::Result<model::Note> UpdateNote(const base::Context& ctx, int64_t id,
                                       const std::string& title, const std::string& body);
  base::Err DeleteNote(const base::Context& ctx, int64_t id);
  // Deletes every note; how many there were. Ids are never reused.
  base::Result<int64_t> ClearNotes(const base::Context& ctx);

  // Named text values the services keep. nullopt when the key was never set;
  // a stored value that is not text reads as "".
  base::Result<std::optional<std::string>> GetKV(const base::Context& ctx, const std::string& key);
  // Sets or overwrites key.
  base::Err SetKV(const base::Context& ctx, const std::string& key, const std::string& value);

  // The project catalogue's index (projects::IndexStore). A save replaces the
  // whole index in one transaction.
  base::Result<projects::Index> LoadIndex(const base::Context& ctx) override;
  base::Err SaveIndex(const base::Context& ctx, const projects::Index& index) override;

  // The rewrite journal. Every read and delete is scoped to a repository id:
  // a record of another repository is not found ("not_found", "rewrite not
  // found").
  //
  // Stores rewrite (its ID is ignored; a zero CreatedAt means now) and keeps
  // the repository's newest kKeepRewrites records.
  base::Result<SavedRewrite> SaveRewrite(const base::Context& ctx, const model::Rewrite& rewrite);
  // Newest first (the higher id first within one millisecond); limit outside
  // 1..kKeepRewrites means kKeepRewrites.
  base::Result<std::vector<model::Rewrite>> ListRewrites(const base::Context& ctx,
                                                         const std::string& repoID, int64_t limit);
  base::Result<model::Rewrite> GetRewrite(const base::Context& ctx, const std::string& repoID,
                                          int64_t id);
  base::Err DeleteRewrite(const base::Context& ctx, const std::string& repoID, int64_t id);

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
  // Fails when the database holds a step newer than every migration this
  // program knows: it was written by a newer program.
  base::Err refuseNewerSchema(const base::Context& ctx);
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
