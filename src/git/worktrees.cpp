#include "git/worktrees.h"

#include <sys/stat.h>

#include "base/path.h"
#include "base/strings.h"
#include "git/args.h"

namespace larkspire::git {
namespace {

// Worktree commands take a path or a worktree name; either may be read as an
// option when it begins with "-".
constexpr std::string_view kWorktreeWhat = "worktree path";

// Cuts the piece before sep off text; the whole text when sep is absent.
std::string_view cut(std::string_view& text, std::string_view sep) {
  size_t at = text.find(sep);
  std::string_view piece = text.substr(0, at);
  text.remove_prefix(at == std::string_view::npos ? text.size() : at + sep.size());
  return piece;
}

void applyLine(WorktreeInfo& wt, std::string_view line) {
  if (line.starts_with("worktree ")) {
    wt.Path = line.substr(9);
  } else if (line.starts_with("HEAD ")) {
    wt.Head = line.substr(5);
  } else if (line.starts_with("branch ")) {
    std::string_view ref = line.substr(7);
    if (ref.starts_with("refs/heads/")) ref.remove_prefix(11);
    wt.Branch = ref;
  } else if (line == "bare") {
    wt.Bare = true;
  } else if (line == "detached") {
    wt.Detached = true;
  } else if (line.starts_with("locked")) {
    wt.Locked = true;
    wt.LockReason = base::TrimSpace(line.substr(6));
  }
}

// The path to compare with the runner's folder: absolute and cleaned, or
// empty when it cannot be formed.
std::string comparable(std::string_view path) {
  auto abs = base::AbsPath(path);
  return abs ? *abs : std::string();
}

bool examinable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

base::Err runWorktree(const Runner& runner, const base::Context& ctx,
                      const std::vector<std::string>& args) {
  auto out = runner.Output(ctx, args);
  return out ? nullptr : out.error();
}

// The path, or the error that refuses it. A path is a file name, taken
// literally: a blank at either end is part of it, and only an empty path is
// missing.
base::Result<std::string> worktreePath(std::string_view path) {
  if (path.empty()) return base::Fail(ErrWorktreePathRequired);
  TRY(RefuseOptionLike(kWorktreeWhat, path));
  return std::string(path);
}

}  // namespace

std::vector<WorktreeInfo> ParseWorktrees(std::string_view out) {
  // -z ends every line with a NUL and every block with one more.
  std::vector<WorktreeInfo> list;
  while (!out.empty()) {
    std::string_view block = cut(out, std::string_view("\0\0", 2));
    if (base::TrimSpace(block).empty()) continue;
    WorktreeInfo wt;
    while (!block.empty()) applyLine(wt, cut(block, std::string_view("\0", 1)));
    if (!wt.Path.empty()) list.push_back(std::move(wt));
  }
  return list;
}

base::Result<std::vector<WorktreeInfo>> Worktrees(const Runner& runner, const base::Context& ctx) {
  auto out = runner.Output(ctx, {"worktree", "list", "--porcelain", "-z"});
  if (!out) return base::Fail(out.error());
  const std::string here = comparable(runner.Dir);
  std::vector<WorktreeInfo> list = ParseWorktrees(*out);
  for (WorktreeInfo& wt : list) {
    wt.Current = !here.empty() && comparable(wt.Path) == here;
    wt.Stale = !examinable(wt.Path);
  }
  return list;
}

base::Err AddWorktree(const Runner& runner, const base::Context& ctx, std::string_view path,
                      std::string_view branch, bool newBranch, std::string_view commit) {
  std::string_view b = base::TrimSpace(branch);
  std::string_view c = base::TrimSpace(commit);
  if (path.empty()) return ErrWorktreePathRequired;
  if (newBranch && b.empty()) return ErrNewBranchRequired;
  std::string p = TRY(worktreePath(path));
  TRY(RefuseOptionLike("branch name", b));
  TRY(RefuseOptionLike("commit", c));

  std::vector<std::string> args = {"worktree", "add"};
  if (newBranch) {
    args.insert(args.end(), {"-b", std::string(b), "--end-of-options", p});
    if (!c.empty()) args.emplace_back(c);
  } else if (!b.empty()) {
    args.insert(args.end(), {"--end-of-options", p, std::string(b)});
  } else {
    args.insert(args.end(), {"--detach", "--end-of-options", p});
    if (!c.empty()) args.emplace_back(c);
  }
  return runWorktree(runner, ctx, args);
}

base::Err RemoveWorktree(const Runner& runner, const base::Context& ctx, std::string_view path,
                         bool force) {
  std::string p = TRY(worktreePath(path));
  std::vector<std::string> args = {"worktree", "remove"};
  if (force) args.emplace_back("--force");
  args.insert(args.end(), {"--end-of-options", p});
  return runWorktree(runner, ctx, args);
}

base::Err PruneWorktrees(const Runner& runner, const base::Context& ctx) {
  return runWorktree(runner, ctx, {"worktree", "prune"});
}

base::Err MoveWorktree(const Runner& runner, const base::Context& ctx, std::string_view source,
                       std::string_view destination) {
  if (source.empty() || destination.empty()) return ErrWorktreeMoveRequired;
  TRY(RefuseOptionLike(kWorktreeWhat, source));
  TRY(RefuseOptionLike(kWorktreeWhat, destination));
  return runWorktree(
      runner, ctx,
      {"worktree", "move", "--end-of-options", std::string(source), std::string(destination)});
}

base::Err LockWorktree(const Runner& runner, const base::Context& ctx, std::string_view path,
                       std::string_view reason) {
  std::string p = TRY(worktreePath(path));
  std::string_view r = base::TrimSpace(reason);
  std::vector<std::string> args = {"worktree", "lock"};
  // The reason is the value of --reason, so git never reads it as an option.
  if (!r.empty()) args.insert(args.end(), {"--reason", std::string(r)});
  args.insert(args.end(), {"--end-of-options", p});
  return runWorktree(runner, ctx, args);
}

base::Err UnlockWorktree(const Runner& runner, const base::Context& ctx, std::string_view path) {
  std::string p = TRY(worktreePath(path));
  return runWorktree(runner, ctx, {"worktree", "unlock", "--end-of-options", p});
}

base::Err RepairWorktree(const Runner& runner, const base::Context& ctx, std::string_view path) {
  std::string p = TRY(worktreePath(path));
  return runWorktree(runner, ctx, {"worktree", "repair", "--end-of-options", p});
}

}  // namespace larkspire::git
