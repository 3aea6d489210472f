#pragma once

// Rewriting a ref's reflog file as git itself does: under git's lock on the
// ref ("<ref>.lock", created exclusively) and on its reflog
// ("logs/<ref>.lock"), the new content written into the lock and renamed
// over the reflog, and the ref's new value the same way. A git command that
// finds either lock gives up, and so does this, so neither loses the other's
// entry. Only repositories that keep their refs as files are served.

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "git/runner.h"

namespace larkspire::service {

// Whether the repository keeps its refs and reflogs as files, which is all
// git 2.39 knows: false when extensions.refStorage names another format
// (reftable), whose reflogs no file holds.
base::Result<bool> refsKeptInFiles(const base::Context& ctx, const git::Runner& runner);

// The absolute path of a file of the Git folder, as git resolves it (a ref's
// files lie in the common folder of linked worktrees).
base::Result<std::string> gitFilePath(const base::Context& ctx, const git::Runner& runner,
                                      std::string_view rel);

// The reflog file's bytes; empty when there is none.
base::Result<std::string> readReflogFile(const std::string& path);

// git's two locks on a ref (such as "refs/stash") while its reflog is
// rewritten; released, with nothing changed, unless committed.
class reflogRewrite {
 public:
  // Takes both locks: held by another command, a git_locked error with op
  // and nothing taken; a repository whose refs are no files, git_restore.
  static base::Result<reflogRewrite> begin(const base::Context& ctx, const git::Runner& runner,
                                           std::string_view ref, const char* op);

  reflogRewrite(reflogRewrite&&) = default;
  reflogRewrite& operator=(reflogRewrite&&) = delete;
  ~reflogRewrite();

  // The reflog file as it stands (empty when there is none).
  base::Result<std::string> read() const { return readReflogFile(logPath_); }
  // Puts content in place of the reflog.
  base::Err commitLog(std::string_view content);
  // Points the ref at oid (as a loose ref). After commitLog, as git does.
  base::Err commitRef(std::string_view oid);

 private:
  reflogRewrite() = default;

  std::string refPath_, logPath_;
  base::UniqueFd refLock_, logLock_;
  std::string op_;
};

}  // namespace larkspire::service
