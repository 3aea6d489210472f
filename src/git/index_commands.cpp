#include "git/index_commands.h"

#include "git/blob.h"
#include "git/status.h"

namespace larkspire::git {
namespace {

// command followed by "--" and the paths, run with the paths taken literally.
base::Err runOnPaths(const Runner& runner, const base::Context& ctx,
                     std::vector<std::string> command, const std::vector<std::string>& paths) {
  command.push_back("--");
  command.insert(command.end(), paths.begin(), paths.end());
  return runner.Literal().RunOK(ctx, command);
}

// The same for a list of any length: the paths go to standard input,
// NUL-separated, so neither the command line's limit nor a name with a line
// break matters. Nothing runs when there are no paths: git would read an
// empty list as "everything" or refuse it.
base::Err runOnSomePaths(const Runner& runner, const base::Context& ctx,
                         std::vector<std::string> command, const std::vector<std::string>& paths) {
  if (paths.empty()) return nullptr;
  std::string list;
  for (const std::string& path : paths) {
    list.append(path);
    list.push_back('\0');
  }
  command.push_back("--pathspec-from-file=-");
  command.push_back("--pathspec-file-nul");
  return runner.Literal().RunStdin(ctx, list, command).Err;
}

// git apply with the patch on standard input; reverse goes right before "-".
base::Err apply(const Runner& runner, const base::Context& ctx,
                const std::vector<std::string>& command, std::string_view patch, bool reverse) {
  std::vector<std::string> args = ApplyArgs(command);
  if (reverse) args.push_back("--reverse");
  args.push_back("-");
  return runner.RunStdin(ctx, patch, args).Err;
}

}  // namespace

std::vector<std::string> ApplyArgs(const std::vector<std::string>& command) {
  std::vector<std::string> args;
  args.reserve(std::size(kApplyConfig) + command.size() + 2);
  args.insert(args.end(), std::begin(kApplyConfig), std::end(kApplyConfig));
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

base::Err StageFile(const Runner& runner, const base::Context& ctx, const std::string& path) {
  return runOnPaths(runner, ctx, {"add", "-A"}, {path});
}

base::Err StageFiles(const Runner& runner, const base::Context& ctx,
                     const std::vector<std::string>& paths) {
  return runOnSomePaths(runner, ctx, {"add", "-A"}, paths);
}

base::Err UnstageFile(const Runner& runner, const base::Context& ctx, const std::string& path,
                      const std::optional<std::string>& renamedFrom) {
  std::vector<std::string> paths = {path};
  if (renamedFrom) {
    if (!renamedFrom->empty() && *renamedFrom != path) paths.push_back(*renamedFrom);
    base::Err err = runOnPaths(runner, ctx, {"restore", "--staged"}, paths);
    // Without a commit there is no HEAD to restore from: the path leaves the
    // index instead.
    if (err && !ResolveCommit(runner, ctx, "HEAD")) {
      return runOnPaths(runner, ctx, {"rm", "--cached", "-q"}, paths);
    }
    return err;
  }
  auto status = ReadStatus(runner, ctx);
  if (!status) return runOnPaths(runner, ctx, {"restore", "--staged"}, paths);
  if (status->Unborn) return runOnPaths(runner, ctx, {"rm", "--cached", "-q"}, paths);
  // Both sides of a staged rename leave the index together.
  for (const FileStatus& f : status->Files) {
    if (f.Path == path && !f.OrigPath.empty() && f.OrigPath != path) {
      paths.push_back(f.OrigPath);
      break;
    }
  }
  return runOnPaths(runner, ctx, {"restore", "--staged"}, paths);
}

base::Err UnstageFiles(const Runner& runner, const base::Context& ctx,
                       const std::vector<std::string>& paths) {
  return runOnSomePaths(runner, ctx, {"restore", "--staged"}, paths);
}

base::Err RemoveCached(const Runner& runner, const base::Context& ctx,
                       const std::vector<std::string>& paths) {
  return runOnSomePaths(runner, ctx, {"rm", "--cached", "-q"}, paths);
}

base::Err ApplyCached(const Runner& runner, const base::Context& ctx, std::string_view patch,
                      bool reverse, bool zeroContext) {
  std::vector<std::string> command = {"apply", "--cached"};
  if (zeroContext) command.push_back("--unidiff-zero");
  return apply(runner, ctx, command, patch, reverse);
}

base::Err CheckCached(const Runner& runner, const base::Context& ctx, std::string_view patch,
                      bool reverse, bool zeroContext) {
  std::vector<std::string> command = {"apply", "--cached", "--check"};
  if (zeroContext) command.push_back("--unidiff-zero");
  return apply(runner, ctx, command, patch, reverse);
}

base::Err ApplyWorktree(const Runner& runner, const base::Context& ctx, std::string_view patch,
                        bool reverse) {
  return apply(runner, ctx, {"apply", "--unidiff-zero"}, patch, reverse);
}

base::Err CheckWorktree(const Runner& runner, const base::Context& ctx, std::string_view patch,
                        bool reverse) {
  return apply(runner, ctx, {"apply", "--check", "--unidiff-zero"}, patch, reverse);
}

base::Err RestoreWorktree(const Runner& runner, const base::Context& ctx, const std::string& path) {
  return runOnPaths(runner, ctx, {"restore", "--worktree"}, {path});
}

bool IsUntracked(const Runner& runner, const base::Context& ctx, std::string_view path) {
  auto status = ReadStatus(runner, ctx);
  if (!status) return false;
  // A path staged as deleted and present again in the work tree is listed
  // twice: as the deletion and as untracked.
  for (const FileStatus& f : status->Files) {
    if (f.Path == path && f.Untracked) return true;
  }
  return false;
}

}  // namespace larkspire::git
