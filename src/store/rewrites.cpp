// The rewrite journal: every history rewrite with its commit range before and
// after, in table git_rewrites, the newest kKeepRewrites per repository.

#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/time.h"
#include "store/columns.h"
#include "store/db.h"

namespace larkspire::store {
namespace {

namespace codes = apperr::codes;

// Ends inside the WHERE clause: callers append an AND or an ORDER BY and bind the repository
// first. The column order is what rewriteFrom reads by position.
constexpr std::string_view kSelectRewrites =
    "SELECT id, repo_id, kind, old_base, old_tip, new_base, new_tip, created_at "
    "FROM git_rewrites WHERE repo_id = ?";

model::Rewrite rewriteFrom(const Row& row) {
  return model::Rewrite{ColumnInteger(row, 0), ColumnText(row, 1),     ColumnText(row, 2),
                        ColumnText(row, 3),    ColumnText(row, 4),     ColumnText(row, 5),
                        ColumnText(row, 6),    ColumnUnixMilli(row, 7)};
}

base::Err rewriteNotFound(std::string op) {
  return apperr::New(codes::NotFound, std::move(op), "rewrite not found");
}

}  // namespace

// Two kinds of failure come back. An error means that nothing was stored, while a set PruneErr
// means that the record is stored but surplus rows may remain. A later prune that succeeds removes
// those too, since it deletes everything beyond the newest kKeepRewrites.
base::Result<SavedRewrite> DB::SaveRewrite(const base::Context& ctx,
                                           const model::Rewrite& rewrite) {
  SavedRewrite saved{rewrite, nullptr};
  // The row keeps whole milliseconds, so the returned CreatedAt can be finer than what a later
  // read of the same record gives.
  if (saved.Rewrite.CreatedAt.IsZero()) saved.Rewrite.CreatedAt = base::Time::Now();
  const Value insertArgs[] = {rewrite.RepoID,
                              rewrite.Kind,
                              rewrite.OldBase,
                              rewrite.OldTip,
                              rewrite.NewBase,
                              rewrite.NewTip,
                              saved.Rewrite.CreatedAt.UnixMilli()};
  // The repository is bound twice, for the DELETE itself and for its subquery. Without the outer
  // condition, the rows of other repositories would be missing from the kept ids and be deleted.
  const Value pruneArgs[] = {rewrite.RepoID, rewrite.RepoID, kKeepRewrites};

  // The insert and the prune commit together, so no other save runs between
  // them. A failed prune keeps the insert: the record matters more than the
  // cap. When SQLite itself undid the transaction, the commit fails and the
  // save is reported as failed.
  auto err = conn_->Transaction(ctx, [&](Session& session) -> base::Err {
    auto inserted = session.Execute(
        "INSERT INTO git_rewrites(repo_id, kind, old_base, old_tip, new_base, new_tip, "
        "created_at) VALUES(?, ?, ?, ?, ?, ?, ?)",
        insertArgs);
    if (!inserted) return inserted.error();
    saved.Rewrite.ID = inserted->LastInsertID;
    // The newest are chosen by created_at, not by insertion, with the id deciding within one
    // millisecond. A record dated before all the kept ones can thus be pruned right after its
    // insert.
    auto pruned = session.Execute(
        "DELETE FROM git_rewrites WHERE repo_id = ? AND id NOT IN (SELECT id FROM git_rewrites "
        "WHERE repo_id = ? ORDER BY created_at DESC, id DESC LIMIT ?)",
        pruneArgs);
    if (!pruned) {
      saved.PruneErr = apperr::Wrap(codes::Database, "store.rewrites.prune", pruned.error());
    }
    return nullptr;
  });
  if (err) return base::Fail(apperr::Wrap(codes::Database, "store.rewrites.save", err));
  return saved;
}

base::Result<std::vector<model::Rewrite>> DB::ListRewrites(const base::Context& ctx,
                                                           const std::string& repoID,
                                                           int64_t limit) {
  // 0, a negative number and anything above the cap all mean the cap, so a list stays within it
  // even after a failed prune.
  if (limit < 1 || limit > kKeepRewrites) limit = kKeepRewrites;
  const Value args[] = {repoID, limit};
  auto rows = conn_->Query(
      ctx, std::string(kSelectRewrites) + " ORDER BY created_at DESC, id DESC LIMIT ?", args);
  if (!rows) return base::Fail(apperr::Wrap(codes::Database, "store.rewrites.list", rows.error()));
  std::vector<model::Rewrite> out;
  out.reserve(rows->size());
  for (const auto& row : *rows) out.push_back(rewriteFrom(row));
  return out;
}

base::Result<model::Rewrite> DB::GetRewrite(const base::Context& ctx, const std::string& repoID,
                                            int64_t id) {
  const Value args[] = {repoID, id};
  // Asking for the repository as well as the id makes another repository's record count as not
  // found.
  auto rows = conn_->Query(ctx, std::string(kSelectRewrites) + " AND id = ?", args);
  if (!rows) return base::Fail(apperr::Wrap(codes::Database, "store.rewrites.get", rows.error()));
  if (rows->empty()) return base::Fail(rewriteNotFound("store.rewrites.get"));
  return rewriteFrom(rows->front());
}

base::Err DB::DeleteRewrite(const base::Context& ctx, const std::string& repoID, int64_t id) {
  const Value args[] = {repoID, id};
  auto r = conn_->Execute(ctx, "DELETE FROM git_rewrites WHERE repo_id = ? AND id = ?", args);
  if (!r) return apperr::Wrap(codes::Database, "store.rewrites.delete", r.error());
  // Deleting no row is no error to SQLite; the count tells it apart, so a second delete of the
  // same id reports not found.
  if (r->RowsAffected == 0) return rewriteNotFound("store.rewrites.delete");
  return nullptr;
}

}  // namespace larkspire::store
