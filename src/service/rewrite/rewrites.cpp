// The rewrite journal as the screens see it: the records of a repository,
// the range-diff of one record, and forgetting one. None takes the write
// lock: they read or change only the database, or run a read-only command.

#include "apperr/error.h"
#include "git/range_diff.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/rewrite/rewriting.h"
#include "service/worktree/rewrite_record.h"
#include "store/db.h"

namespace larkspire::service {
namespace {

constexpr const char* kListOp = "git.rewrites";
constexpr const char* kRangeDiffOp = "git.range-diff";
constexpr const char* kDeleteOp = "git.rewrite.delete";

base::Err noDatabase(const char* op) {
  return apperr::New(apperr::codes::Database, op, "database unavailable");
}

base::Err missingRewrite(const char* op) {
  return Invalid(op, "missing rewrite");
}

// The store's not_found is this operation's rewrite_missing.
base::Err rewriteMissingOr(const char* op, base::Err err) {
  if (apperr::Is(err, apperr::codes::NotFound)) {
    return apperr::New(apperr::codes::RewriteMissing, op, "rewrite not found");
  }
  return err;
}

model::RangeDiff toModel(git::RangeDiff in) {
  model::RangeDiff out;
  out.OldRange = std::move(in.OldRange);
  out.NewRange = std::move(in.NewRange);
  out.Raw = std::move(in.Raw);
  out.Entries.reserve(in.Entries.size());
  for (git::RangeDiffEntry& e : in.Entries) {
    out.Entries.push_back(model::RangeDiffEntry{std::move(e.Status), e.OldIndex, e.NewIndex,
                                                std::move(e.OldHash), std::move(e.NewHash),
                                                std::move(e.Subject), std::move(e.Raw)});
  }
  return out;
}

}  // namespace

base::Result<std::vector<model::Rewrite>> Rewriting::Rewrites(const base::Context& ctx,
                                                              std::string_view id) {
  auto st = TRY(state(id));
  if (!db_) return base::Fail(noDatabase(kListOp));
  if (!st->hasGit()) {
    return base::Fail(apperr::New(apperr::codes::GitNotRepo, kListOp, "not a git repository"));
  }
  return db_->ListRewrites(ctx, st->workDir, 0);
}

base::Result<model::RangeDiff> Rewriting::RangeDiffFor(const base::Context& ctx,
                                                       std::string_view id, int64_t rewriteID) {
  auto st = TRY(state(id));
  if (!db_) return base::Fail(noDatabase(kRangeDiffOp));
  if (rewriteID < 1) return base::Fail(missingRewrite(kRangeDiffOp));
  auto record = db_->GetRewrite(ctx, st->workDir, rewriteID);
  if (!record) return base::Fail(rewriteMissingOr(kRangeDiffOp, record.error()));
  for (const std::string* rev :
       {&record->OldBase, &record->OldTip, &record->NewBase, &record->NewTip}) {
    // An empty base: the rewrite started at the root commit.
    const bool base = rev == &record->OldBase || rev == &record->NewBase;
    if (base && rev->empty()) continue;
    if (base::Err err = git::ValidateRangeRev(*rev)) {
      return base::Fail(apperr::Wrap(apperr::codes::Validation, kRangeDiffOp, err));
    }
  }
  auto diff = git::ReadRangeDiff(st->runner, ctx, record->OldBase, record->OldTip, record->NewBase,
                                 record->NewTip);
  if (!diff) {
    if (base::Is(diff.error(), git::ErrRangeDiffUnsupported)) {
      return base::Fail(apperr::New(apperr::codes::GitRangeDiffUnsupported, kRangeDiffOp,
                                    "git range-diff requires Git 2.19 or newer"));
    }
    return base::Fail(classify(ctx, kRangeDiffOp, diff.error()));
  }
  return toModel(std::move(*diff));
}

base::Err Rewriting::DeleteRewrite(const base::Context& ctx, std::string_view id,
                                   int64_t rewriteID) {
  if (rewriteID < 1) return missingRewrite(kDeleteOp);
  if (!db_) return noDatabase(kDeleteOp);
  auto st = TRY(state(id));
  TRY(rewriteMissingOr(kDeleteOp, db_->DeleteRewrite(ctx, st->workDir, rewriteID)));
  // The old tip is no longer the journal's to keep; a failure only leaves
  // the pin until the next record is saved.
  (void)st->runner.RunOK(ctx, {"update-ref", "-d", rewritePinRef(rewriteID)});
  return nullptr;
}

}  // namespace larkspire::service
