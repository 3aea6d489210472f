/*
 * Runs one git-lfs subcommand per function through the caller's Runner and keeps no state between
 * calls. Queries hand back the command's output unparsed, so reading the JSON or the line lists is
 * up to the caller. Functions that take a pattern or path check it before any command starts.
 */
#include "git/lfs.h"

#include <vector>

#include "git/args.h"

namespace larkspire::git {

base::Result<std::string> LFSVersion(const Runner& runner, const base::Context& ctx) {
  return runner.Output(ctx, {"lfs", "version"});
}

base::Result<std::string> LFSFileNames(const Runner& runner, const base::Context& ctx) {
  return runner.Output(ctx, {"lfs", "ls-files", "-n"});
}

base::Err LFSPull(const Runner& runner, const base::Context& ctx) {
  return runner.RunOK(ctx, {"lfs", "pull"});
}

base::Result<std::string> LFSTrackedPatterns(const Runner& runner, const base::Context& ctx) {
  return runner.Output(ctx, {"lfs", "track"});
}

// Patterns keep their wildcards: no literal pathspecs here.
base::Err LFSTrack(const Runner& runner, const base::Context& ctx, std::string_view pattern) {
  // A refused pattern returns here, before git-lfs can touch .gitattributes.
  TRY(RefuseOptionLike("pattern", pattern));
  return runner.RunOK(ctx, {"lfs", "track", "--", std::string(pattern)});
}

base::Err LFSUntrack(const Runner& runner, const base::Context& ctx, std::string_view pattern) {
  TRY(RefuseOptionLike("pattern", pattern));
  return runner.RunOK(ctx, {"lfs", "untrack", "--", std::string(pattern)});
}

base::Result<std::string> LFSLocksJSON(const Runner& runner, const base::Context& ctx) {
  return runner.Output(ctx, {"lfs", "locks", "--json"});
}

base::Result<std::string> LFSLock(const Runner& runner, const base::Context& ctx,
                                  std::string_view path) {
  TRY(RefuseOptionLike("path", path));
  // Unlike a tracked pattern, path names one file, hence the Literal() runner.
  return runner.Literal().Output(ctx, {"lfs", "lock", "--json", "--", std::string(path)});
}

base::Err LFSUnlock(const Runner& runner, const base::Context& ctx, std::string_view path,
                    bool force) {
  TRY(RefuseOptionLike("path", path));
  std::vector<std::string> args{"lfs", "unlock"};
  // The flag has to stand before "--", after which it would count as a path: forcing a.bin gives
  // "lfs unlock --force -- a.bin".
  if (force) args.emplace_back("--force");
  args.emplace_back("--");
  args.emplace_back(path);
  return runner.Literal().RunOK(ctx, args);
}

}  // namespace larkspire::git
