/*
 * Runs the state behind the rewrites dialog. Opening clears the old state and loads the journal in
 * the background; when it lands, its first record is selected, and that selection loads the
 * record's range diff. Journal reads and deletions check on completion that their repository is
 * still the current one before they touch any field. Range diffs go through rewriteDiffLoad, which
 * is started with the repository's ID and cancelled on opening and on reset. The selected index,
 * rewriteDetailID and rewriteDiffLoading together decide what the buttons may do, so a change to
 * one has to keep the others in step.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/requests.h"
#include "views/rewrites/rewrites_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Guards completions: the repository may be switched or closed while a task runs, and its records
// must not land in another repository's list.
bool rewritesShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

// The journal service can be absent too, so callers test this before they use it.
bool rewritesRepoOpen(const SessionPart& s) {
  return s.services().Rewrites() && s.gitRepo && !s.gitRepo->Root.empty();
}

}  // namespace

std::string rewriteKindLabel(const std::string& kind) {
  namespace K = model::rewrite_kind;
  if (kind == K::Amend) return L::WorkbenchRewriteKindAmend();
  if (kind == K::Split) return L::WorkbenchRewriteKindSplit();
  if (kind == K::Rebase) return L::WorkbenchRewriteKindRebase();
  if (kind == K::Reword) return L::WorkbenchRewriteKindReword();
  if (kind == K::Squash) return L::WorkbenchRewriteKindSquash();
  return kind;
}

// Trimming comes before the cut, so outer spaces don't use up the 12 characters; a shorter name
// comes back whole.
std::string rewriteShortName(const std::string& name) {
  return std::string(base::TrimSpace(name).substr(0, 12));
}

// With both names empty the result is empty, which openRewriteCommit ignores.
std::string rewriteEntryCommit(const model::RangeDiffEntry& entry) {
  return entry.NewHash.empty() ? entry.OldHash : entry.NewHash;
}

std::string rewritePosition(int64_t index) {
  return index == 0 ? std::string("-") : std::to_string(index);
}

void RewritesPart::openRewrites() {
  SessionPart& s = session();
  if (!rewritesRepoOpen(s)) return;
  rewritesOpen = true;
  // A range diff from an earlier opening may still be in flight; it is cancelled before the fields
  // are cleared so that it can't fill them again.
  rewriteDiffLoad.cancel();
  rewriteDiffLoading = false;
  rewrites.clear();
  rewriteDetail = {};
  rewriteDetailID = 0;
  rewriteSelected = -1;
  rewriteEntrySelected = -1;
  loadRewrites();
  s.refresh();
}

// Keeps the records and the detail; the next openRewrites clears them.
void RewritesPart::closeRewrites() {
  rewritesOpen = false;
  session().refresh();
}

void RewritesPart::loadRewrites() {
  SessionPart& s = session();
  if (!rewritesRepoOpen(s)) return;
  auto journal = s.services().Rewrites();
  const std::string repoID = s.gitRepo->ID;
  // The task writes here and the completion moves the list into rewrites, so the task itself
  // touches no field of the part. Shared ownership keeps the vector alive for both callbacks.
  auto out = std::make_shared<std::vector<model::Rewrite>>();
  s.background(
      "git.rewrites", TaskKind::Normal,
      [journal, repoID, out](const base::Context& ctx) -> base::Err {
        base::Result<std::vector<model::Rewrite>> got = journal->Rewrites(ctx, repoID);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        if (!rewritesShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        rewrites = std::move(*out);
        if (!rewrites.empty()) {
          // selectRewrite doesn't store the index, so it is set here first.
          rewriteSelected = 0;
          selectRewrite(0);
        } else {
          rewriteSelected = -1;
          rewriteDetail = {};
          rewriteDetailID = 0;
        }
        s.refresh();
      });
}

// An index out of range, such as -1, clears the detail and leaves rewriteSelected as the caller
// set it.
void RewritesPart::selectRewrite(int index) {
  if (index >= 0 && index < static_cast<int>(rewrites.size())) {
    loadRewriteDiff(rewrites[static_cast<size_t>(index)]);
    return;
  }
  rewriteDetail = {};
  rewriteDetailID = 0;
  rewriteEntrySelected = -1;
}

void RewritesPart::loadRewriteDiff(const model::Rewrite& record) {
  SessionPart& s = session();
  if (!rewritesRepoOpen(s) || record.ID == 0) return;
  rewriteDiffLoading = true;
  // Set when the load starts, not when it lands: with the loading flag it tells rewriteDetailReady
  // whose diff is on its way.
  rewriteDetailID = record.ID;
  rewriteDetail = {};
  rewriteEntrySelected = -1;
  auto journal = s.services().Rewrites();
  const std::string repoID = s.gitRepo->ID;
  // The ID is copied because record may be an element of rewrites, which can be replaced while the
  // task runs.
  const int64_t id = record.ID;
  rewriteDiffLoad.start(
      s, "git.range-diff", TaskKind::Normal, repoID,
      [journal, repoID, id](const base::Context& ctx) {
        return journal->RangeDiffFor(ctx, repoID, id);
      },
      [this](base::Result<model::RangeDiff> got) {
        SessionPart& s = session();
        rewriteDiffLoading = false;
        if (!got) {
          rewriteDetail = {};
          s.reportError(got.error());
          s.refresh();
          return;
        }
        s.clearError();
        rewriteDetail = std::move(*got);
        if (!rewriteDetail.Entries.empty()) rewriteEntrySelected = 0;
        s.refresh();
      });
}

void RewritesPart::deleteRewrite(int64_t id) {
  SessionPart& s = session();
  if (!rewritesRepoOpen(s) || id == 0) return;
  auto journal = s.services().Rewrites();
  const std::string repoID = s.gitRepo->ID;
  s.background(
      "git.rewrite.delete", TaskKind::Normal,
      [journal, repoID, id](const base::Context& ctx) {
        return journal->DeleteRewrite(ctx, repoID, id);
      },
      [this, repoID, id](const base::Err& err) {
        SessionPart& s = session();
        if (!rewritesShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        std::erase_if(rewrites, [id](const model::Rewrite& r) { return r.ID == id; });
        if (!rewrites.empty()) {
          // Deleting the selected last row moves the selection up: with three records and index 2,
          // two remain and min(2, 1) gives 1. Further up, the index stays and now names the record
          // that followed.
          rewriteSelected = std::min(rewriteSelected, static_cast<int>(rewrites.size()) - 1);
          selectRewrite(rewriteSelected);
        } else {
          rewriteSelected = -1;
          rewriteDetail = {};
          rewriteDetailID = 0;
        }
        s.ShowToast(L::WorkbenchRewritesDeleted());
        s.refresh();
      });
}

void RewritesPart::openRewriteCommit(const std::string& name) {
  if (name.empty()) return;
  SessionPart& s = session();
  rewritesOpen = false;
  s.requests.ask(history::ShowCommit{name});
  s.refresh();
}

// The pointer leads into rewrites, so it holds only until that list changes.
const model::Rewrite* RewritesPart::selectedRewrite() const {
  if (rewriteSelected < 0 || rewriteSelected >= static_cast<int>(rewrites.size())) {
    return nullptr;
  }
  return &rewrites[static_cast<size_t>(rewriteSelected)];
}

// Equal IDs alone are not enough, as the ID is already set while the diff loads.
bool RewritesPart::rewriteDetailReady() const {
  const model::Rewrite* r = selectedRewrite();
  return r && !rewriteDiffLoading && rewriteDetailID == r->ID;
}

// Copying needs raw output and opening needs entries; either can be there without the other.
bool RewritesPart::rewriteCanCopyRaw() const {
  return selectedRewrite() && rewriteDetailID != 0 && !rewriteDiffLoading &&
         !rewriteDetail.Raw.empty();
}

bool RewritesPart::rewriteCanOpenCommit() const {
  return selectedRewrite() && rewriteDetailID != 0 && !rewriteDiffLoading &&
         !rewriteDetail.Entries.empty();
}

void RewritesPart::copyRewriteRaw() {
  SessionPart& s = session();
  if (!rewriteCanCopyRaw() || !s.host()) return;
  s.host()->Copy(rewriteDetail.Raw);
  s.ShowToast(L::WorkbenchCopied());
  s.refresh();
}

void RewritesPart::openSelectedRewriteEntry() {
  if (!rewriteCanOpenCommit()) return;
  const int i = rewriteEntrySelected;
  // Entries can exist with none of them selected, so the index is checked apart from the button's
  // rule.
  if (i < 0 || i >= static_cast<int>(rewriteDetail.Entries.size())) return;
  openRewriteCommit(rewriteEntryCommit(rewriteDetail.Entries[static_cast<size_t>(i)]));
}

// Goes further than closeRewrites by dropping the data and the running load, but asks for no
// refresh itself.
void RewritesPart::resetRewrites() {
  rewritesOpen = false;
  rewriteDiffLoad.cancel();
  rewriteDiffLoading = false;
  rewriteDetailID = 0;
  rewrites.clear();
  rewriteSelected = -1;
  rewriteDetail = {};
  rewriteEntrySelected = -1;
}

}  // namespace larkspire::views
