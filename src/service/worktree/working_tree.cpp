/*
 * Constructs WorkingTree and forwards its rewrite recording to a free function, supplying the
 * inherited database handle and logger.
 */
#include "service/worktree/working_tree.h"

#include "service/worktree/rewrite_record.h"

namespace larkspire::service {

// Both members are const, so the stores passed here stay fixed for the object's lifetime.
WorkingTree::WorkingTree(const Env& env, std::shared_ptr<SnapshotStore> snapshots,
                         std::shared_ptr<PushSafety> pushSafety)
    : OperationGroup(env), snapshots_(std::move(snapshots)), pushSafety_(std::move(pushSafety)) {}

void WorkingTree::recordRewriteAfter(const base::Context& ctx, const repoState* st,
                                     std::string_view kind, std::string_view oldBase,
                                     std::string_view oldTip, std::string_view newBase,
                                     bool fromRoot) {
  // Without the service:: qualifier, lookup would stop at this method, which takes no database or
  // logger.
  service::recordRewriteAfter(db_.get(), logger_, ctx, st, kind, oldBase, oldTip, newBase,
                              fromRoot);
}

}  // namespace larkspire::service
