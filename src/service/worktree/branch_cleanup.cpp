// Deleting the local branches merged into HEAD. Git's own merged check stays
// in charge: a branch it refuses to delete (not merged into its upstream,
// checked out elsewhere) is passed over.

#include <mutex>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kCleanupOp = "git.branch.cleanup";
constexpr std::string_view kHeads = "refs/heads/";

}  // namespace

base::Result<std::vector<std::string>> WorkingTree::DeleteMergedBranches(const base::Context& ctx,
                                                                         std::string_view id) {
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  // Full ref names: a short name may come back as "heads/x" when a tag is
  // also called x, and would then name another branch.
  auto head = st->runner.Output(ctx, {"symbolic-ref", "-q", "HEAD"});
  if (!head && ctx.Err()) return base::Fail(classify(ctx, kCleanupOp, ctx.Err()));
  const std::string current = head ? std::string(base::TrimSpace(*head)) : std::string();
  if (!current.starts_with(kHeads)) {
    return base::Fail(Invalid(kCleanupOp, "detached HEAD"));
  }
  auto listed =
      st->runner.Output(ctx, {"branch", "--merged", "HEAD", "--no-column", "--format=%(refname)"});
  if (!listed) return base::Fail(classify(ctx, kCleanupOp, listed.error()));

  std::vector<std::string> deleted;
  for (const std::string& line : base::Fields(*listed)) {
    const std::string_view ref = base::TrimSpace(line);
    if (!ref.starts_with(kHeads) || ref == current) continue;
    const std::string name(ref.substr(kHeads.size()));
    // A name git would read as an option is never passed on.
    if (name.empty() || name.starts_with('-')) continue;
    if (st->runner.RunOK(ctx, {"branch", "-d", "--end-of-options", name})) {
      if (ctx.Err()) return base::Fail(classify(ctx, kCleanupOp, ctx.Err()));
      continue;
    }
    deleted.push_back(name);
  }
  logger().Info("merged branches deleted", "count", static_cast<int64_t>(deleted.size()));
  return deleted;
}

}  // namespace larkspire::service
