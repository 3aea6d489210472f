// The history screens: pages of the log with their lane graph, one commit in
// full, the reflog of HEAD, a detached checkout and the undo of the last
// commit.

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/branch_commands.h"
#include "git/integration.h"
#include "git/log.h"
#include "model/graph.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/worktree/diff.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kHistoryOp = "git.history";
constexpr const char* kDetailOp = "git.commit-detail";
constexpr const char* kReflogOp = "git.reflog";
constexpr const char* kDetachOp = "git.checkout.detach";
constexpr const char* kUndoOp = "git.undo-commit";

constexpr int64_t kDefaultPage = 50;

// A revision a user typed that git would read as an option. The git layer
// refuses these too; refusing here gives the caller a validation error
// instead of a Git failure. A path is never refused: it follows "--", so a
// file named "-rf" has a history like any other.
base::Err refuseOptionLikeRevision(const char* op, std::string_view rev) {
  if (!base::TrimSpace(rev).starts_with('-')) return nullptr;
  return apperr::New(apperr::codes::Validation, op, "invalid revision");
}

void copyCommitFields(git::LogEntry&& e, model::CommitInfo& c) {
  c.Hash = std::move(e.Hash);
  c.Short = std::move(e.Short);
  c.Author = std::move(e.Author);
  c.Email = std::move(e.Email);
  c.Subject = std::move(e.Subject);
  c.Time = e.Time;
  c.Parents = std::move(e.Parents);
  c.Refs = std::move(e.Refs);
}

model::CommitInfo toModelCommitInfo(git::LogEntry&& e) {
  model::CommitInfo c;
  copyCommitFields(std::move(e), c);
  return c;
}

model::CommitFile toModelCommitFile(const git::CommitFile& f) {
  return model::CommitFile{f.Path, f.Status, f.Additions, f.Deletions, f.Binary};
}

model::ReflogEntry toModelReflogEntry(git::ReflogEntry&& e) {
  return model::ReflogEntry{std::move(e.Hash), std::move(e.Short), std::move(e.Selector),
                            std::move(e.Message), e.Time};
}

// The commit in the data model's form. Each file's diff keeps at most the
// diff line limit, so one huge file cannot flood the screen; the file's line
// counts were taken before the cut and stay whole.
model::CommitDetail toModelCommitDetail(git::CommitDetail&& d) {
  model::CommitDetail out;
  out.Body = std::move(d.Body);
  out.Signature = std::move(d.Signature);
  out.Signer = std::move(d.Signer);
  out.Files.reserve(d.Files.size());
  for (const git::CommitFile& f : d.Files) out.Files.push_back(toModelCommitFile(f));
  out.Diffs.reserve(d.Diffs.size());
  for (git::Diff& diff : d.Diffs) {
    const bool cut = diff.Truncate(git::kDiffLineLimit);
    model::Diff& md = out.Diffs.emplace_back(toModelDiff(diff));
    md.Truncated = cut;
  }
  copyCommitFields(std::move(d), out);
  return out;
}

}  // namespace

base::Result<model::HistoryPage> WorkingTree::History(const base::Context& ctx,
                                                      const model::HistoryRequest& req) {
  auto st = TRY(state(req.RepoID));
  TRY(refuseOptionLikeRevision(kHistoryOp, req.Branch));
  if (!st->hasGit()) return model::HistoryPage{};

  // One below the largest count, so that asking for one more cannot overflow.
  const int64_t limit =
      req.Limit > 0 ? std::min(req.Limit, std::numeric_limits<int64_t>::max() - 1) : kDefaultPage;
  const git::LogFilter filter{req.Grep, req.Author, req.Content, req.Since, req.Until};
  const git::LogOptions opts{.Skip = req.Skip, .Max = limit + 1, .All = req.All, .Filter = filter};
  auto entries = req.Path.empty() ? git::Log(st->runner, ctx, req.Branch, opts)
                                  : git::LogPath(st->runner, ctx, req.Branch, req.Path, opts);
  if (!entries) {
    if (isEmptyHistory(entries.error())) return model::HistoryPage{};
    return base::Fail(classify(ctx, kHistoryOp, entries.error()));
  }

  model::HistoryPage page;
  page.HasMore = static_cast<int64_t>(entries->size()) > limit;
  const size_t keep = std::min(entries->size(), static_cast<size_t>(limit));
  page.Commits.reserve(keep);
  for (size_t i = 0; i < keep; ++i) {
    page.Commits.push_back(toModelCommitInfo(std::move((*entries)[i])));
  }
  model::AnnotateCommitGraph(page.Commits);

  logger_.Debug("history page", "skip", req.Skip, "limit", limit, "commits", page.Commits.size(),
                "hasMore", page.HasMore);
  return page;
}

base::Result<model::CommitDetail> WorkingTree::CommitDetail(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view revision) {
  return CommitDetailWhitespace(ctx, id, revision, false);
}

base::Result<model::CommitDetail> WorkingTree::CommitDetailWhitespace(const base::Context& ctx,
                                                                      std::string_view id,
                                                                      std::string_view revision,
                                                                      bool ignoreWhitespace) {
  auto st = TRY(state(id));
  TRY(refuseOptionLikeRevision(kDetailOp, revision));
  auto detail = git::ReadCommitDetail(st->runner, ctx, revision, ignoreWhitespace);
  if (!detail) return base::Fail(classify(ctx, kDetailOp, detail.error()));
  return toModelCommitDetail(std::move(*detail));
}

base::Result<std::vector<model::ReflogEntry>> WorkingTree::Reflog(const base::Context& ctx,
                                                                  std::string_view id,
                                                                  int64_t count) {
  auto st = TRY(state(id));
  auto entries = git::Reflog(st->runner, ctx, count);
  if (!entries) return base::Fail(classify(ctx, kReflogOp, entries.error()));
  std::vector<model::ReflogEntry> out;
  out.reserve(entries->size());
  for (git::ReflogEntry& e : *entries) out.push_back(toModelReflogEntry(std::move(e)));
  return out;
}

base::Err WorkingTree::CheckoutDetached(const base::Context& ctx, std::string_view id,
                                        std::string_view revision) {
  auto st = TRY(state(id));
  TRY(refuseOptionLikeRevision(kDetachOp, revision));
  std::lock_guard lock(st->write);
  if (auto err = git::CheckoutDetached(st->runner, ctx, revision)) {
    return classify(ctx, kDetachOp, err);
  }
  logger_.Info("detached checkout", "hash", revision);
  return nullptr;
}

base::Err WorkingTree::UndoCommit(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  if (auto err = git::UndoLastCommit(st->runner, ctx)) return classify(ctx, kUndoOp, err);
  logger_.Info("last commit undone");
  return nullptr;
}

}  // namespace larkspire::service
