/*
 * Answers repository queries and a few changes (fetch, stage) by forwarding each to a git or files
 * service that is bound at run time. Set stores the two services under a lock; each GitSource call
 * takes a snapshot through git() or files(), fails with an Internal error when that service is
 * missing, and otherwise passes its arguments on. Because the lookup is repeated on every call, a
 * later Set takes effect from the next call on. Most methods are plain forwards; Blame, Status and
 * RequireOpen add logic of their own.
 */
#include "mcp/git_source.h"

#include <algorithm>
#include <mutex>

#include "apperr/error.h"
#include "base/strings.h"
#include "model/staging.h"
#include "model/sync.h"

namespace larkspire::mcp {

// Replaces both services under one exclusive lock, so a concurrent Snapshot sees either the old
// pair or the new one, never a mix. Passing null unbinds a service: later calls that need it then
// fail in git() or files().
void SourceBinding::Set(std::shared_ptr<service::GitAPI> git,
                        std::shared_ptr<service::FilesAPI> files) {
  std::unique_lock lock(mu_);
  bound_ = Services{std::move(git), std::move(files)};
}

// Returns a copy made under the shared lock. The copied pointers keep the services alive after the
// lock is released, so a caller can go on using one while Set swaps in another, and no lock is
// held during a slow git operation.
SourceBinding::Services SourceBinding::Snapshot() const {
  std::shared_lock lock(mu_);
  return bound_;
}

// A null binding and a binding whose service is unset end in the same error; op names the calling
// operation in it.
base::Result<std::shared_ptr<service::GitAPI>> GitSource::git(const char* op) const {
  auto g = binding_ ? binding_->Snapshot().git : nullptr;
  if (!g) return base::Fail(apperr::New(apperr::codes::Internal, op, "git service unavailable"));
  return g;
}

base::Result<std::shared_ptr<service::FilesAPI>> GitSource::files(const char* op) const {
  auto f = binding_ ? binding_->Snapshot().files : nullptr;
  if (!f) return base::Fail(apperr::New(apperr::codes::Internal, op, "files service unavailable"));
  return f;
}

base::Result<std::vector<model::BlameLine>> GitSource::Blame(const base::Context& ctx,
                                                             std::string_view repoID,
                                                             std::string_view rev,
                                                             std::string_view path) {
  auto g = TRY(git("mcp.blame"));
  // A blank revision, including one of only spaces, selects the blame call that takes no revision.
  // Otherwise rev is passed on as given, untrimmed.
  if (base::TrimSpace(rev).empty()) return g->Blame(ctx, repoID, path, false, false);
  return g->BlameAt(ctx, repoID, rev, path, false, false);
}

base::Result<std::vector<model::Branch>> GitSource::Branches(const base::Context& ctx,
                                                             std::string_view repoID) {
  return TRY(git("mcp.branches"))->Branches(ctx, repoID);
}

base::Result<model::CommitDetail> GitSource::CommitDetail(const base::Context& ctx,
                                                          std::string_view repoID,
                                                          std::string_view hash) {
  return TRY(git("mcp.commit"))->CommitDetail(ctx, repoID, hash);
}

base::Result<model::Diff> GitSource::Diff(const base::Context& ctx, const model::DiffRequest& req) {
  return TRY(git("mcp.diff"))->Diff(ctx, req);
}

base::Result<std::string> GitSource::DiffRefs(const base::Context& ctx, std::string_view repoID,
                                              std::string_view oldRev, std::string_view newRev) {
  return TRY(git("mcp.diffRefs"))->RefDiff(ctx, repoID, oldRev, newRev);
}

base::Err GitSource::Fetch(const base::Context& ctx, std::string_view repoID,
                           std::string_view remote) {
  // The request owns its strings, so the views are copied into it.
  model::SyncRequest req;
  req.RepoID = std::string(repoID);
  req.Remote = std::string(remote);
  return TRY(git("mcp.fetch"))->Fetch(ctx, req);
}

base::Result<model::HistoryPage> GitSource::Log(const base::Context& ctx,
                                                const model::HistoryRequest& req) {
  return TRY(git("mcp.log"))->History(ctx, req);
}

base::Result<model::FilePreview> GitSource::ReadFile(const base::Context& ctx,
                                                     std::string_view repoID, std::string_view path,
                                                     int64_t line) {
  return TRY(files("mcp.read"))->RepoPreview(ctx, repoID, path, line);
}

base::Result<std::vector<model::Remote>> GitSource::Remotes(const base::Context& ctx,
                                                            std::string_view repoID) {
  return TRY(git("mcp.remotes"))->Remotes(ctx, repoID);
}

base::Result<model::FileSearchResult> GitSource::SearchFiles(const base::Context& ctx,
                                                             const model::FileSearchRequest& req) {
  return TRY(files("mcp.search"))->Search(ctx, req);
}

base::Err GitSource::Stage(const base::Context& ctx, std::string_view repoID, std::string_view path,
                           bool unstage) {
  // Staging and unstaging share this request and differ only in the Unstage flag.
  model::StageRequest req;
  req.RepoID = std::string(repoID);
  req.Path = std::string(path);
  req.Hunk = -1;
  req.Unstage = unstage;
  return TRY(git("mcp.index"))->Stage(ctx, req);
}

base::Result<std::vector<model::Stash>> GitSource::Stashes(const base::Context& ctx,
                                                           std::string_view repoID) {
  return TRY(git("mcp.stashes"))->Stashes(ctx, repoID);
}

base::Result<model::Worktree> GitSource::Status(const base::Context& ctx, std::string_view repoID) {
  const auto service = TRY(git("mcp.status"));
  model::Worktree wt = TRY(service->Status(ctx, repoID));
  // The status read carries no line counts; only the changes a tool reports
  // get them, so a huge work tree costs no more than those.
  const size_t n = std::min(wt.Changes.size(), kStatusChangesCounted);
  // A copy, so that wt.Changes stays intact as the fallback if counting fails.
  const std::vector<model::Change> head(wt.Changes.begin(), wt.Changes.begin() + n);
  model::EnrichedChanges counted = service->EnrichChangeStats(ctx, repoID, head);
  // Counts are optional: on an error or a different number of entries the status is still
  // returned, just without them. Entries are replaced by position, which relies on the counted
  // list keeping the order of head. With 5 changes and a cap of 3, the first 3 are overwritten and
  // the last 2 stay as read.
  if (!counted.Err && counted.Changes.size() == n) {
    std::move(counted.Changes.begin(), counted.Changes.end(), wt.Changes.begin());
  }
  return wt;
}

base::Result<std::vector<model::Tag>> GitSource::Tags(const base::Context& ctx,
                                                      std::string_view repoID) {
  return TRY(git("mcp.tags"))->Tags(ctx, repoID);
}

// Uses a read of the command log as a probe: the entries are discarded and only success or the
// error is passed on.
base::Err GitSource::RequireOpen(const base::Context& ctx, std::string_view repoID) {
  // The command log is kept for open repositories only.
  auto log = TRY(git("mcp.repo"))->Output(ctx, repoID, 1);
  return log ? base::Err() : log.error();
}

}  // namespace larkspire::mcp
