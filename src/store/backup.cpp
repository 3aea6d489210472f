#include "store/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "apperr/error.h"
#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/time.h"
#include "store/db.h"

namespace larkspire::store {
namespace {

namespace codes = apperr::codes;

constexpr std::string_view kCheckpointSQL = "PRAGMA wal_checkpoint(TRUNCATE)";

base::Time modTime(const struct stat& st) {
  return base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec).Local();
}

// "app-YYYYMMDD-HHMMSS.mmm.db", or with "-<counter>" before ".db".
std::string backupName(int counter) {
  std::string stamp = base::Time::Now().Local().FileStampMillis();
  if (counter == 0) return fmt::format("app-{}.db", stamp);
  return fmt::format("app-{}-{}.db", stamp, counter);
}

// The first backup name in folder that nothing holds yet.
base::Result<std::string> freeBackupPath(const std::string& folder) {
  for (int counter = 0;; ++counter) {
    std::string path = base::JoinPath(folder, backupName(counter));
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return base::Fail(
          apperr::Wrap(codes::IO, "store.backup.stat", base::SystemError(errno, "lstat", path)));
    }
  }
}

// Removes a backup that was not finished, with the rollback journal a failed
// copy may leave beside it.
void removeUnfinished(const std::string& path) {
  ::unlink(path.c_str());
  ::unlink((path + "-journal").c_str());
}

// Keeps the new backup and the newest keep-1 other ".db" files of folder.
// The new one is named explicitly: files made within one tick of the file
// system's clock share a modification time, and age alone could pick it.
void prune(const std::string& folder, int keep, const std::string& newest) {
  auto backups = ListBackups(folder);
  if (!backups) return;
  int kept = 1;
  for (const auto& backup : *backups) {
    if (backup.Path == newest) continue;
    if (kept < keep) {
      ++kept;
      continue;
    }
    ::unlink(backup.Path.c_str());
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

base::Result<std::vector<model::Backup>> ListBackups(const std::string& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (errno == ENOENT) return std::vector<model::Backup>{};
    return base::Fail(
        apperr::Wrap(codes::IO, "store.backup.list", base::SystemError(errno, "opendir", folder)));
  }
  std::vector<model::Backup> out;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        return base::Fail(apperr::Wrap(codes::IO, "store.backup.list",
                                       base::SystemError(errno, "readdir", folder)));
      }
      break;
    }
    std::string_view name = entry->d_name;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.substr(dot) != ".db") continue;
    std::string path = base::JoinPath(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    out.push_back(model::Backup{path, st.st_size, modTime(st)});
  }
  // Newest first; the name orders files of the same time, so the order is
  // the same on every call.
  std::sort(out.begin(), out.end(), [](const model::Backup& a, const model::Backup& b) {
    if (a.ModTime != b.ModTime) return a.ModTime > b.ModTime;
    return a.Path > b.Path;
  });
  return out;
}

base::Err DB::checkpoint(const base::Context& ctx) {
  auto rows = TRY(conn_->Query(ctx, kCheckpointSQL));
  // The first column is 1 when a reader or writer kept the checkpoint from
  // finishing: the statement succeeds, the checkpoint did not.
  if (!rows.empty() && !rows[0].empty() && rows[0][0].Integer() && *rows[0][0].Integer() != 0) {
    return base::New("sqlite: checkpoint could not finish: the database is busy");
  }
  return nullptr;
}

base::Result<model::Backup> DB::BackupTo(const base::Context& ctx, const std::string& folder,
                                         int keep) {
  std::lock_guard lock(backupMu_);
  if (inMemory()) {
    return base::Fail(
        apperr::New(codes::Validation, "store.backup", "in-memory databases cannot be backed up"));
  }
  if (keep <= 0) keep = kKeepBackups;
  if (auto err = base::MkdirAll(folder, 0700)) {
    return base::Fail(apperr::Wrap(codes::IO, "store.backup.mkdir", err));
  }
  if (auto err = checkpoint(ctx)) {
    return base::Fail(apperr::Wrap(codes::Database, "store.backup.checkpoint", err));
  }
  std::string target = TRY(freeBackupPath(folder));

  base::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    return base::Fail(
        apperr::Wrap(codes::IO, "store.backup.create", base::SystemError(errno, "open", target)));
  }
  auto failWith = [&](std::string_view op, base::Err err) {
    fd.reset();
    removeUnfinished(target);
    return base::Fail(apperr::Wrap(codes::IO, std::string(op), std::move(err)));
  };
  if (::fchmod(fd.get(), 0600) != 0) {
    return failWith("store.backup.create", base::SystemError(errno, "chmod", target));
  }
  // SQLite's online backup reads one consistent state of the database, so
  // writes made meanwhile by other threads can never tear the copy.
  if (auto err = conn_->BackupInto(ctx, target)) return failWith("store.backup.copy", err);
  if (::fsync(fd.get()) != 0) {
    return failWith("store.backup.sync", base::SystemError(errno, "fsync", target));
  }
  if (::close(fd.release()) != 0) {
    return failWith("store.backup.close", base::SystemError(errno, "close", target));
  }

  prune(folder, keep, target);
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    return base::Fail(
        apperr::Wrap(codes::IO, "store.backup.stat", base::SystemError(errno, "stat", target)));
  }
  return model::Backup{target, st.st_size, modTime(st)};
}

base::Err DB::Vacuum(const base::Context& ctx) {
  if (auto r = conn_->Execute(ctx, "PRAGMA optimize"); !r) {
    return apperr::Wrap(codes::Database, "store.vacuum.optimize", r.error());
  }
  if (auto r = conn_->Execute(ctx, "VACUUM"); !r) {
    return apperr::Wrap(codes::Database, "store.vacuum", r.error());
  }
  return apperr::Wrap(codes::Database, "store.vacuum.checkpoint", checkpoint(ctx));
}

}  // namespace larkspire::store
