// The history screens: pages of the log with their lane graph, one commit in
// full, the reflog of HEAD, a detached checkout and the undo of the last
// commit.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/branch_commands.h"
#include "git/integration.h"
#include "git/log.h"
#include "git/ref_files.h"
#include "git/ref_files_memo.h"
#include "model/graph.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/snapshot_store.h"
#include "service/worktree/diff.h"
#include "service/worktree/history_pages.h"
#include "service/worktree/history_view.h"
#include "service/worktree/rewrite_record.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kHistoryOp = "git.history";
constexpr const char* kDetailOp = "git.commit-detail";
constexpr const char* kReflogOp = "git.reflog";
constexpr const char* kDetachOp = "git.checkout.detach";
constexpr const char* kUndoOp = "git.undo-commit";

constexpr int64_t kDefaultPage = 50;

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

// A file's diff of a commit in the data model's form: it keeps at most the
// diff line limit, so one huge file cannot flood the screen; the file's line
// counts were taken before the cut and stay whole.
model::Diff toModelCommitDiff(git::Diff& diff) {
  const bool cut = diff.Truncate(git::kDiffLineLimit);
  model::Diff md = toModelDiff(std::move(diff));
  md.Truncated = cut;
  return md;
}

// The rest of the commit in the data model's form, beside its diffs.
void copyCommitDetail(git::CommitDetail&& d, model::CommitDetail& out) {
  out.Body = std::move(d.Body);
  out.Signature = std::move(d.Signature);
  out.Signer = std::move(d.Signer);
  out.Files.reserve(d.Files.size());
  for (const git::CommitFile& f : d.Files) out.Files.push_back(toModelCommitFile(f));
  copyCommitFields(std::move(d), out);
}

// Refs of this program that history never shows: the backup of a branch
// before a force push and the pins that keep snapshot commits and the old
// tips of the rewrite journal alive.
std::vector<std::string> ownRefPatterns() {
  return {std::string(kBackupRefPrefix) + "*", std::string(kSnapshotPinPrefix) + "*",
          std::string(kRewritePinPrefix) + "*"};
}

// A fingerprint of every ref and HEAD and of what decides the commits below
// them (the shallow boundary, the grafts, the settings of the walk); none when they cannot be read
// (the page is then read without a view kept for later pages). Read from the files, so that paging
// costs no git process; git is asked for the refs only where their files are not plain (the
// reftable format, an unreadable file). The files are read again only when their stats moved since
// the last page: for a list's first page, the stats of every file; for a further page, of the
// folders alone, which see every ref git writes (a ref file some other program rewrote in place
// shows from the next first page, which a change on screen reloads).
std::optional<uint64_t> refsFingerprint(repoState& st, const base::Context& ctx,
                                        git::RefStat stat) {
  if (auto files = st.refFiles.Digest(st.repo.GitDir, st.repo.CommonDir, stat)) return files;
  const std::optional<uint64_t> ancestry =
      git::AncestryFilesDigest(st.repo.GitDir, st.repo.CommonDir);
  if (!ancestry) return std::nullopt;
  git::Result out = st.runner.Run(ctx, {"show-ref", "--head"});
  // show-ref fails without output when there is no ref at all.
  if (out.Err && !(out.ExitCode == 1 && out.Stdout.empty())) return std::nullopt;
  std::string key = std::move(out.Stdout);
  key.append(reinterpret_cast<const char*>(&*ancestry), sizeof *ancestry);
  return std::hash<std::string_view>{}(key);
}

// Everything that decides which commits a view lists, and in what order.
std::string viewKey(const model::HistoryRequest& req) {
  std::string key;
  for (const std::string* field : {&req.RepoID, &req.Branch, &req.Path, &req.Grep, &req.Author,
                                   &req.Content, &req.Since, &req.Until}) {
    key += *field;
    key += '\0';
  }
  key += req.All ? '1' : '0';
  return key;
}

}  // namespace

base::Result<model::HistoryPage> WorkingTree::History(const base::Context& ctx,
                                                      const model::HistoryRequest& req) {
  auto st = TRY(state(req.RepoID));
  TRY(RefuseOptionLike(kHistoryOp, req.Branch, kInvalidRevision));
  if (!st->hasGit()) return model::HistoryPage{};

  const int64_t limit = req.Limit > 0 ? req.Limit : kDefaultPage;
  const int64_t pageMax = std::min(limit, kMaxHistoryPage);
  const int64_t skip = std::max<int64_t>(req.Skip, 0);
  const git::LogFilter filter{req.Grep, req.Author, req.Content, req.Since, req.Until};
  const git::LogOptions opts{.All = req.All, .Filter = filter, .ExcludeRefs = ownRefPatterns()};

  // The refs are read before the walk, so a view is never filed under refs
  // older than the ones it walked.
  const std::optional<uint64_t> refs =
      refsFingerprint(*st, ctx, skip > 0 ? git::RefStat::Folders : git::RefStat::Files);
  std::shared_ptr<HistoryView> view =
      refs ? historyViews_->Get(viewKey(req), *refs) : std::make_shared<HistoryView>();
  std::lock_guard lock(view->Mu);
  view->Used = std::chrono::steady_clock::now();

  const HistorySource source{st->runner, ctx, req.Branch, req.Path, opts};
  // A list of one file's commits, or of those a message, author or content
  // search matched, skips the commits between them, so its commits' parents
  // are mostly not listed: lanes waiting for them would widen the graph by
  // one lane a row. Such a list is drawn as git draws it, one line of
  // commits.
  const bool sparse =
      !req.Path.empty() || !req.Grep.empty() || !req.Author.empty() || !req.Content.empty();
  auto lanes =
      sparse ? base::Result<model::LaneLayout>(model::LaneLayout{}) : LanesAt(source, *view, skip);
  auto read = lanes ? ReadHistoryPage(source, *view, skip, pageMax)
                    : base::Result<HistoryRead>(base::Fail(lanes.error()));
  view->Used = std::chrono::steady_clock::now();
  if (!read) {
    if (isEmptyHistory(read.error())) return model::HistoryPage{};
    return base::Fail(classify(ctx, kHistoryOp, read.error()));
  }
  // A page asked larger than the bound is refused only when the view holds
  // more than the bound gives.
  if (read->HasMore && limit > pageMax) {
    return base::Fail(Invalid(
        kHistoryOp, fmt::format("a history page holds at most {} commits; ask for smaller pages",
                                kMaxHistoryPage)));
  }
  model::HistoryPage page;
  page.HasMore = read->HasMore;
  page.Commits.reserve(read->Commits.size());
  for (git::LogEntry& e : read->Commits) page.Commits.push_back(toModelCommitInfo(std::move(e)));
  if (sparse) {
    for (model::CommitInfo& c : page.Commits) c.Graph = std::string(1, model::graph_glyph::Commit);
  } else {
    model::AnnotateCommitGraph(page.Commits, *lanes);
  }
  view->Next = skip + static_cast<int64_t>(page.Commits.size());
  view->Lanes = std::move(*lanes);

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
  TRY(RefuseOptionLike(kDetailOp, revision, kInvalidRevision));
  // Each diff is converted as it is read, while git still writes the rest.
  model::CommitDetail out;
  auto detail =
      git::ReadCommitDetail(st->runner, ctx, revision, ignoreWhitespace,
                            [&](git::Diff& diff) { out.Diffs.push_back(toModelCommitDiff(diff)); });
  if (!detail) return base::Fail(classify(ctx, kDetailOp, detail.error()));
  copyCommitDetail(std::move(*detail), out);
  return out;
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
  TRY(RefuseOptionLike(kDetachOp, revision, kInvalidRevision));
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
