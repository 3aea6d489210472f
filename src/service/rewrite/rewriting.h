#pragma once

// Rewriting the history of the current branch: interactive rebases that stop
// before their first step and whose todo list we edit ourselves, reword and
// squash of older commits built on them, the split of the HEAD commit, and
// the rewrite journal with its range comparison.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/rewrite.h"
#include "service/core/operation_group.h"

namespace larkspire::service {

struct repoState;

class Rewriting : public OperationGroup {
 public:
  explicit Rewriting(const Env& env);

  // ---- Interactive rebase and its todo list ---------------------------------
  // Starts "rebase -i" onto base (or from the root), paused before its first
  // step. Each operation takes the write lock for its own Git work only.
  base::Err StartInteractiveRebase(const base::Context& ctx, std::string_view id,
                                   std::string_view base, bool root);
  // Gives the commit where the rebase stopped a new message and continues;
  // returns that commit's hash before the amend.
  base::Result<std::string> RewordRebaseHead(const base::Context& ctx, std::string_view id,
                                             std::string_view message);
  // Op "git.rebase.todo." followed by command as passed.
  base::Err SetRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                          std::string_view command);
  base::Err MoveRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                           int64_t delta);
  base::Err ReorderRebaseTodo(const base::Context& ctx, std::string_view id, int64_t source,
                              int64_t target);
  // The number of entries moved.
  base::Result<int64_t> AutosquashRebaseTodo(const base::Context& ctx, std::string_view id);

  // ---- Reword and squash ------------------------------------------------------
  // Both return a commit's hash as it was before the rewrite. A failure before
  // the rebase runs its plan leaves the branch where it was (the rebase is
  // aborted); one while it runs leaves the rebase paused for the user.
  base::Result<std::string> RewordCommit(const base::Context& ctx, std::string_view id,
                                         std::string_view commit, std::string_view message);
  // commits oldest first, each the first parent of the next; folded into the
  // oldest, whose message stays. Returns the newest's old hash.
  base::Result<std::string> SquashCommits(const base::Context& ctx, std::string_view id,
                                          const std::vector<std::string>& commits);

  // ---- Split of the HEAD commit -----------------------------------------------
  // One commit per group, then the remainder with the original message,
  // through the index only; pinned under a backup ref first and rolled back
  // to it on any failure.
  model::SplitResult SplitHeadCommit(const base::Context& ctx, std::string_view id,
                                     const model::SplitPlan& plan);

  // ---- Rewrite journal and range comparison -------------------------------------
  base::Result<std::vector<model::Rewrite>> Rewrites(const base::Context& ctx, std::string_view id);
  base::Result<model::RangeDiff> RangeDiffFor(const base::Context& ctx, std::string_view id,
                                              int64_t rewriteID);
  base::Err DeleteRewrite(const base::Context& ctx, std::string_view id, int64_t rewriteID);

 private:
  // rebase --abort under the write lock; callers leaving already ignore it.
  void abortRebase(const base::Context& ctx, repoState& st);
  // The todo index of the first entry naming commit (a full name); -1 when
  // none does.
  int64_t todoIndexOf(const base::Context& ctx, repoState& st, std::string_view commit) const;
  // RewordRebaseHead; with journal, a rebase the continue finishes is
  // journalled (a reword or squash journals its own record instead).
  base::Result<std::string> rewordStop(const base::Context& ctx, std::string_view id,
                                       std::string_view message, bool journal);
  // Continues the paused rebase under the write lock.
  base::Err continueRebase(const base::Context& ctx, repoState& st);
  // Journals a rewrite of the commits from first (whose parent is oldBase,
  // empty for a root commit) up to oldTip.
  void recordRewrite(const base::Context& ctx, const repoState& st, std::string_view kind,
                     std::string_view first, std::string_view oldBase, std::string_view oldTip);
};

}  // namespace larkspire::service
