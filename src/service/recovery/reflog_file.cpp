/*
 * Replaces a ref's reflog and value by writing each into its lock file and renaming that over the
 * target. begin checks the ref storage, resolves both paths through git and takes the ref's lock,
 * then the reflog's. A caller then reads the log and commits it before the ref. Each commit uses
 * up its own lock, and the destructor removes a lock that was not committed.
 */
#include "service/recovery/reflog_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "service/core/classify.h"

namespace larkspire::service {
namespace {

constexpr std::string_view kLockSuffix = ".lock";

// Creates path's lock as git does: exclusively, so that it fails when
// anyone holds it.
base::Result<base::UniqueFd> takeLock(const std::string& path, std::string_view rel,
                                      const char* op) {
  const std::string lock = path + std::string(kLockSuffix);
  // O_EXCL makes the check and the creation one step, so two processes cannot both get the lock.
  // O_NOFOLLOW refuses a link at that name, and the umask narrows 0666.
  base::UniqueFd fd(
      ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.valid()) return fd;
  if (errno == EEXIST) {
    return base::Fail(apperr::New(apperr::codes::GitLocked, op,
                                  "another git command holds " + std::string(rel) +
                                      std::string(kLockSuffix) + "; try again once it has ended"));
  }
  return base::Fail(apperr::Wrap(apperr::codes::IO, op, base::SystemError(errno, "open", lock)));
}

// Writes content into the held lock of path and renames it over path; a
// lock that cannot be committed is released.
base::Err commitLock(base::UniqueFd& fd, const std::string& path, std::string_view content) {
  const std::string lock = path + std::string(kLockSuffix);
  // A commit gives up the descriptor whether it succeeds or fails, so a second one for the same
  // lock ends here.
  if (!fd.valid()) return base::Errorf("{} is not held", lock);
  base::Err err = base::WriteAll(fd.get(), content, lock);
  // Synced before the rename, so that a crash does not leave the final name on content that never
  // reached the disk.
  if (!err && ::fsync(fd.get()) != 0) err = base::SystemError(errno, "fsync", lock);
  // release() leaves fd invalid, which keeps the destructor from unlinking a lock file that
  // another process may have created since. The first error wins over one from close.
  if (::close(fd.release()) != 0 && !err) err = base::SystemError(errno, "close", lock);
  if (!err && ::rename(lock.c_str(), path.c_str()) != 0) {
    err = base::SystemError(errno, "rename", lock);
  }
  // The destructor skips a released descriptor, so a failed commit has to remove its lock file
  // here.
  if (err) ::unlink(lock.c_str());
  return err;
}

}  // namespace

base::Result<bool> refsKeptInFiles(const base::Context& ctx, const git::Runner& runner) {
  const git::Result r = runner.Run(ctx, {"config", "--local", "--get", "extensions.refStorage"});
  // Exit status 1 is git's "no such key": the default, files.
  if (r.Err && r.ExitCode == 1 && !ctx.Err()) return true;
  // Other failures, a cancelled context among them, are passed on and not taken for the default.
  if (r.Err) return base::Fail(r.Err);
  return base::ToLower(base::TrimSpace(r.Stdout)) == "files";
}

base::Result<std::string> gitFilePath(const base::Context& ctx, const git::Runner& runner,
                                      std::string_view rel) {
  std::string out = TRY(runner.Output(ctx, {"rev-parse", "--git-path", std::string(rel)}));
  std::string path(base::TrimSpace(out));
  // Git may answer relative to the folder it ran in: ".git/logs/refs/stash" is joined to
  // runner.Dir.
  if (path.empty() || path.front() != '/') path = base::JoinPath(runner.Dir, path);
  return base::CleanPath(path);
}

base::Result<std::string> readReflogFile(const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text && base::IsNotExist(text.error())) return std::string();
  return text;
}

base::Result<reflogRewrite> reflogRewrite::begin(const base::Context& ctx,
                                                 const git::Runner& runner, std::string_view ref,
                                                 const char* op) {
  auto files = refsKeptInFiles(ctx, runner);
  if (!files) return base::Fail(classify(ctx, op, files.error()));
  if (!*files) {
    return base::Fail(apperr::New(apperr::codes::GitRestore, op,
                                  "this repository does not keep its refs in files, so the "
                                  "reflog of " +
                                      std::string(ref) + " cannot be written back"));
  }
  const std::string logRel = "logs/" + std::string(ref);
  reflogRewrite rw;
  rw.op_ = op;
  auto refPath = gitFilePath(ctx, runner, ref);
  if (!refPath) return base::Fail(classify(ctx, op, refPath.error()));
  auto logPath = gitFilePath(ctx, runner, logRel);
  if (!logPath) return base::Fail(classify(ctx, op, logPath.error()));
  rw.refPath_ = std::move(*refPath);
  rw.logPath_ = std::move(*logPath);
  // The ref's lock first, as every git command takes it.
  rw.refLock_ = TRY(takeLock(rw.refPath_, ref, op));
  // The reflog's folder may not exist yet, and its lock could not be created without it.
  if (auto err = base::MkdirAll(base::DirName(rw.logPath_), 0755)) {
    return base::Fail(apperr::Wrap(apperr::codes::IO, op, err));
  }
  // If this fails, the early return destroys rw, which releases the ref's lock taken above.
  rw.logLock_ = TRY(takeLock(rw.logPath_, logRel, op));
  return rw;
}

// Unlinks only locks whose descriptor is still held, so a file another command holds is left
// alone.
reflogRewrite::~reflogRewrite() {
  if (refLock_.valid()) {
    refLock_.reset();
    ::unlink((refPath_ + std::string(kLockSuffix)).c_str());
  }
  if (logLock_.valid()) {
    logLock_.reset();
    ::unlink((logPath_ + std::string(kLockSuffix)).c_str());
  }
}

base::Err reflogRewrite::commitLog(std::string_view content) {
  return apperr::Wrap(apperr::codes::IO, op_, commitLock(logLock_, logPath_, content));
}

// A loose ref file is the object name and a newline.
base::Err reflogRewrite::commitRef(std::string_view oid) {
  return apperr::Wrap(apperr::codes::IO, op_,
                      commitLock(refLock_, refPath_, std::string(oid) + "\n"));
}

}  // namespace larkspire::service
