// The stash list and the actions on its entries: create one, apply or pop
// one, drop one after a recovery snapshot of it, and turn one into a branch.
// Listing only reads; every change runs under the write lock.

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/log.h"
#include "git/stash_commands.h"
#include "git/status.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/worktree/staging.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kListOp = "git.stash.list";
constexpr const char* kFilesOp = "git.stash.files";
constexpr const char* kBranchOp = "git.stash.branch";
constexpr const char* kApplyOp = "git.stash.apply";
constexpr const char* kDropOp = "git.stash.drop";
constexpr const char* kCreateOp = "git.stash.create";

// A ref git would read as an option ("-" first) is refused with this. The git
// layer refuses it too; refusing here makes it the caller's mistake, not a
// Git failure.
constexpr const char* kInvalidStashRef = "invalid stash ref";

model::Stash toModelStash(git::Stash&& s) {
  // An unreadable time comes as 0, which is the Unix epoch.
  return model::Stash{std::move(s.Ref), std::move(s.Message),
                      base::Time::FromUnix(s.Time, 0).Local()};
}

model::CommitFile toModelCommitFile(git::StashFile&& f) {
  return model::CommitFile{std::move(f.Path), std::move(f.Status), f.Additions, f.Deletions,
                           f.Binary};
}

// The commit of the newest stash entry; empty when there is none.
std::string stashTip(const git::Runner& runner, const base::Context& ctx) {
  auto out = runner.Output(ctx, {"rev-parse", "-q", "--verify", "refs/stash"});
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

// Why turning the entry ref into a branch would stop half-way, after git
// made and checked out the branch but before the entry applied: changes in
// the work tree, which the apply will not mix with, or untracked files where
// the entry's untracked part puts its own. Empty when nothing is in the way.
base::Result<std::string> stashBranchBlocker(const git::Runner& runner, const base::Context& ctx,
                                             std::string_view ref) {
  const git::Status status = TRY(git::ReadStatus(runner, ctx));
  std::set<std::string> untracked;
  for (const git::FileStatus& f : status.Files) {
    if (f.Ignored) continue;
    if (!f.Untracked) return std::string("the work tree has changes; commit or stash them first");
    untracked.insert(f.Path);
  }
  const std::string part = std::string(ref) + "^3";
  if (untracked.empty() || !runner.Output(ctx, {"rev-parse", "-q", "--verify", part})) {
    return std::string();
  }
  const std::string names =
      TRY(runner.Output(ctx, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", part}));
  for (std::string_view rest = names; !rest.empty();) {
    const std::string_view name = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    // The file itself, or an untracked folder status shows whole.
    for (size_t end = name.find('/');; end = name.find('/', end + 1)) {
      const std::string shown(end == std::string_view::npos ? name : name.substr(0, end + 1));
      if (untracked.contains(shown)) {
        return "untracked " + shown + " is in the way of the stash's own; move it first";
      }
      if (end == std::string_view::npos) break;
    }
  }
  return std::string();
}

}  // namespace

base::Result<std::vector<model::Stash>> WorkingTree::Stashes(const base::Context& ctx,
                                                             std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::Stash>{};
  auto entries = git::Stashes(st->runner, ctx);
  if (!entries) return base::Fail(classify(ctx, kListOp, entries.error()));
  std::vector<model::Stash> out;
  out.reserve(entries->size());
  for (git::Stash& e : *entries) out.push_back(toModelStash(std::move(e)));
  return out;
}

base::Result<std::vector<model::CommitFile>> WorkingTree::StashFiles(const base::Context& ctx,
                                                                     std::string_view id,
                                                                     std::string_view ref) {
  auto st = TRY(state(id));
  TRY(RefuseOptionLike(kFilesOp, ref, kInvalidStashRef));
  auto files = git::StashFiles(st->runner, ctx, ref);
  if (!files) return base::Fail(classify(ctx, kFilesOp, files.error()));
  std::vector<model::CommitFile> out;
  out.reserve(files->size());
  for (git::StashFile& f : *files) out.push_back(toModelCommitFile(std::move(f)));
  return out;
}

base::Result<int64_t> WorkingTree::StashFileCount(const base::Context& ctx, std::string_view id,
                                                  std::string_view ref) {
  auto st = TRY(state(id));
  TRY(RefuseOptionLike(kFilesOp, ref, kInvalidStashRef));
  auto count = git::StashFileCount(st->runner, ctx, ref);
  if (!count) return base::Fail(classify(ctx, kFilesOp, count.error()));
  return *count;
}

base::Err WorkingTree::StashBranch(const base::Context& ctx, std::string_view id,
                                   std::string_view ref, std::string_view branch) {
  auto st = TRY(state(id));
  const std::string_view entry = base::TrimSpace(ref);
  const std::string_view name = base::TrimSpace(branch);
  if (entry.empty() || name.empty()) return Invalid(kBranchOp, "missing stash or branch");
  TRY(RefuseOptionLike(kBranchOp, entry, kInvalidStashRef));
  if (OptionLike(name)) return Invalid(kBranchOp, "invalid branch name");

  std::lock_guard lock(st->write);
  // Git creates and checks out the branch before it applies the entry; an
  // apply it would refuse is found first, so nothing is done by half.
  auto blocker = stashBranchBlocker(st->runner, ctx, entry);
  if (!blocker) return classify(ctx, kBranchOp, blocker.error());
  // The changes Git would refuse to overwrite: a dirty tree, as Git's own
  // refusal would be classified.
  if (!blocker->empty()) return apperr::New(apperr::codes::GitDirty, kBranchOp, *blocker);
  return classify(ctx, kBranchOp, git::StashBranch(st->runner, ctx, name, entry));
}

base::Err WorkingTree::Stash(const base::Context& ctx, const model::StashRequest& req) {
  auto st = TRY(state(req.RepoID));
  // Ref is not trimmed: only an empty one asks for a new entry.
  const bool create = req.Ref.empty();
  if (!create) TRY(RefuseOptionLike(req.Drop ? kDropOp : kApplyOp, req.Ref, kInvalidStashRef));

  std::lock_guard lock(st->write);
  if (!create && req.Drop) {
    TRY(snapshots_->dropStashWithSnapshot(ctx, *st, req.RepoID, req.Ref));
    return nullptr;
  }
  if (!create) {
    return classify(ctx, kApplyOp,
                    git::ApplyStash(st->runner, ctx, req.Ref,
                                    {.Pop = req.Pop, .RestoreIndex = req.RestoreIndex}));
  }
  // Paths are literal; a list of only empty ones names no file, and must not
  // turn into a stash of everything.
  const std::vector<std::string> paths = uniquePaths(req.Paths);
  if (paths.empty() && !req.Paths.empty()) return Invalid(kCreateOp, "missing path");
  const std::string before = stashTip(st->runner, ctx);
  base::Err err = git::CreateStash(
      st->runner, ctx, req.Message,
      {.IncludeUntracked = req.IncludeUntracked, .StagedOnly = req.StagedOnly}, paths);
  if (!err) return nullptr;
  // Stopped (a large file makes the clean-up after the entry slow) once git
  // had recorded the entry: the stash is made, and that is what is reported.
  const std::string after = stashTip(st->runner, base::Context::Background());
  if (!after.empty() && after != before) {
    logger_.Warn("stash created before git stopped", "error", err);
    return nullptr;
  }
  return classify(ctx, kCreateOp, err);
}

}  // namespace larkspire::service
