// The commit detail pane's state: one load at a time owns the pane (the
// rows are built with the detail, off the main thread), a failure keeps the
// shown commit, and a success starts the signature check of the same hash.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/requests.h"
#include "views/framework/format.h"
#include "views/history/commit_detail.h"
#include "views/history/events.h"
#include "views/history/history_part.h"
#include "views/operations/requests.h"
#include "views/patches/requests.h"
#include "views/recovery/requests.h"
#include "views/session/session_part.h"
#include "views/tags/requests.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {

namespace {

// A default-constructed item serves as the divider between groups of entries.
MenuItem commitMenuSeparator() {
  return MenuItem{};
}

}  // namespace

// Flattens the diffs into display order: a file row (Kind 1), then for each hunk its header (Kind
// 2) and its lines (Kind 0). Rows hold indices instead of pointers, so they stay valid when the
// detail is moved, but they fit only the detail they were built from.
std::vector<commitDetailRow> buildCommitDetailRows(const model::CommitDetail& detail) {
  size_t count = 0;
  for (const model::Diff& d : detail.Diffs) {
    // The exact total is counted first, so the rows are allocated once. One file with hunks of 3
    // and 2 lines gives 1 + 2 + 5 = 8 rows.
    count += 1 + d.Hunks.size();
    for (const model::Hunk& h : d.Hunks) count += h.Lines.size();
  }
  std::vector<commitDetailRow> rows;
  rows.reserve(count);
  for (uint32_t f = 0; f < detail.Diffs.size(); ++f) {
    const model::Diff& d = detail.Diffs[f];
    // The file row is pushed before its lines are walked, so its position is kept and the totals
    // are filled in afterwards.
    const size_t fileRow = rows.size();
    rows.push_back(commitDetailRow{.Kind = 1, .File = f});
    uint32_t adds = 0, dels = 0;
    for (uint32_t h = 0; h < d.Hunks.size(); ++h) {
      rows.push_back(commitDetailRow{.Kind = 2, .File = f, .Hunk = h});
      const model::HunkLines& lines = d.Hunks[h].Lines;
      for (uint32_t l = 0; l < lines.size(); ++l) {
        // Each comparison adds 1 or 0; a context line counts in neither total.
        adds += lines.KindAt(l) == '+';
        dels += lines.KindAt(l) == '-';
        rows.push_back(commitDetailRow{.Kind = 0, .File = f, .Hunk = h, .Line = l});
      }
    }
    rows[fileRow].Additions = adds;
    rows[fileRow].Deletions = dels;
  }
  return rows;
}

// With whitespace ignored, an empty diff may only mean that the changes were all whitespace, hence
// the separate wording.
std::string commitNoChangesText(bool ignoreWhitespace) {
  return ignoreWhitespace ? locales::WorkbenchCommitNoLineChanges()
                          : locales::WorkbenchCommitNoFiles();
}

// An out-of-range file index yields a shared empty diff. It is static so that the returned
// reference outlives the call; a reference to a real diff lives only as long as the detail.
const model::Diff& commitRowDiff(const model::CommitDetail& detail, const commitDetailRow& row) {
  static const model::Diff none;
  return row.File < detail.Diffs.size() ? detail.Diffs[row.File] : none;
}

// Path is preferred and NewPath is the fallback; the result is empty when both are, or when the
// row's file does not exist.
const std::string& commitRowPath(const model::CommitDetail& detail, const commitDetailRow& row) {
  const model::Diff& d = commitRowDiff(detail, row);
  return d.Path.empty() ? d.NewPath : d.Path;
}

// A bad file index needs no test of its own: commitRowDiff then returns a diff without hunks, so
// any hunk index falls through to the empty hunk.
const model::Hunk& commitRowHunk(const model::CommitDetail& detail, const commitDetailRow& row) {
  static const model::Hunk none;
  const model::Diff& d = commitRowDiff(detail, row);
  return row.Hunk < d.Hunks.size() ? d.Hunks[row.Hunk] : none;
}

// Builds on the same fallbacks, so a row that fits nothing in the detail gives a default line.
model::DiffLineView commitRowLine(const model::CommitDetail& detail, const commitDetailRow& row) {
  const model::Hunk& h = commitRowHunk(detail, row);
  return row.Line < h.Lines.size() ? h.Lines[row.Line] : model::DiffLineView{};
}

const std::vector<model::WordSpan>& commitWordSpans::of(const model::CommitDetail& detail,
                                                        const commitDetailRow& row) {
  static const std::vector<model::WordSpan> none;
  // File rows and hunk headers have no line text to split into words.
  if (row.Kind != 0) return none;
  // The file index fills the upper 32 bits and the hunk index the lower, so file 2, hunk 3 gives
  // 0x0000000200000003. The value is widened before the shift, as a 32-bit one cannot be shifted
  // by 32. The key tells hunks of one detail apart, not one commit from another.
  const uint64_t key = (uint64_t{row.File} << 32) | row.Hunk;
  return lines_.Of(key, commitRowHunk(detail, row).Lines, row.Line);
}

// Both parts are trimmed and joined by one blank line. If either is blank the other stands alone
// without stray newlines, and two blank parts give an empty string.
std::string commitFullMessage(std::string_view subject, std::string_view body) {
  const std::string_view s = base::TrimSpace(subject), b = base::TrimSpace(body);
  if (b.empty()) return std::string(s);
  if (s.empty()) return std::string(b);
  std::string out(s);
  out += "\n\n";
  out += b;
  return out;
}

// Finds the widest path, hunk header and line separately, measured in display cells because byte
// length does not tell the width. A kind with no text stays empty.
commitWidestTexts commitWidestRowTexts(const model::CommitDetail& detail) {
  commitWidestTexts out;
  int line = 0, path = 0, hunk = 0;
  auto keep = [](std::string& into, int& cells, std::string_view text) {
    // A byte takes at most 8 cells (a tab): shorter texts need no counting.
    if (8 * std::ssize(text) <= cells) return;
    // With 80 cells already held, a text of 10 bytes was skipped above, while one of 11 bytes has
    // to be measured.
    const int n = displayCells(text);
    // The strict comparison keeps the first of several equally wide texts and avoids copying the
    // others.
    if (n > cells) {
      cells = n;
      into.assign(text);
    }
  };
  for (const model::Diff& d : detail.Diffs) {
    keep(out.Path, path, d.Path.empty() ? d.NewPath : d.Path);
    for (const model::Hunk& h : d.Hunks) {
      keep(out.Hunk, hunk, h.Header);
      for (model::DiffLineView l : h.Lines) keep(out.Line, line, l.Text);
    }
  }
  return out;
}

// Fetches the detail in a background task and swaps it in on success. The shown commit and its
// rows stay until then, while the signature state is dropped at once. Without a repository, hash
// or history service nothing is loaded, though a waiting load has already been discarded.
void HistoryPart::loadCommitDetail(const std::string& hash) {
  SessionPart& s = session();
  gitCommitPending.clear();  // this load replaces one waiting for the cursor to rest
  if (s.RepoRoot().empty() || !s.gitRepo || hash.empty() || !s.services().History()) return;
  gitCommitLoading = true;
  gitCommitSignature = {};
  gitCommitSignatureErr.clear();
  auto history = s.services().History();
  const std::string repoID = s.gitRepo->ID;
  // Copied here so that the background task does not read a member the main thread may change
  // meanwhile.
  const bool ignoreWS = gitCommitIgnoreWS;
  gitCommitDetailLoad.start(
      s, "git.commit-detail", TaskKind::Quiet, repoID,
      [history, repoID, hash,
       ignoreWS](const base::Context& ctx) -> base::Result<commitDetailLoaded> {
        base::Result<model::CommitDetail> got =
            history->CommitDetailWhitespace(ctx, repoID, hash, ignoreWS);
        if (!got) return std::unexpected(got.error());
        commitDetailLoaded out;
        // Rows and widest texts are computed while the detail is still whole; moving it out first
        // would leave them an emptied one to read.
        out.Rows = buildCommitDetailRows(*got);
        out.Widest = commitWidestRowTexts(*got);
        out.Detail = std::move(*got);
        return out;
      },
      [this](base::Result<commitDetailLoaded> got) {
        SessionPart& s = session();
        gitCommitLoading = false;
        if (!got) {
          // Returning here leaves the earlier detail, rows and revision as they were.
          s.reportError(got.error());
          s.refresh();
          return;
        }
        // A sticky banner (an operation's own, a push rejection) outlives
        // the click on a commit.
        if (!s.keepsErrorBanner()) s.clearError();
        // Detail and rows are replaced in the same callback, because the rows are indices into
        // this very detail. The revision goes up so that a change of rows can be noticed.
        gitCommitDetail = std::move(got->Detail);
        gitCommitRows = std::move(got->Rows);
        ++gitCommitRowsRevision;
        gitCommitWidest = std::move(got->Widest);
        gitCommitWidestKey = gitCommitDetail.Hash;
        // Uses the hash reported by the loaded detail, so the signature check belongs to the
        // commit now shown.
        loadCommitSignature(gitCommitDetail.Hash);
        s.refresh();
      });
}

// The whitespace choice is applied when the detail is fetched, so the shown commit is loaded
// again. With none shown, the flag just waits for the next load.
void HistoryPart::toggleCommitIgnoreWS() {
  gitCommitIgnoreWS = !gitCommitIgnoreWS;
  if (!gitCommitDetail.Hash.empty()) loadCommitDetail(gitCommitDetail.Hash);
  session().refresh();
}

void HistoryPart::copyCommitHash() {
  if (!gitCommitDetail.Hash.empty()) session().copyToClipboard(gitCommitDetail.Hash);
}

// Returns the pane, the containing-branches list and the file preview to empty, cancelling each
// load along with clearing its state. The blame state is not touched, and no refresh is made, so
// redrawing is left to the caller.
void HistoryPart::resetCommitDetail() {
  gitCommitDetailLoad.cancel();
  gitCommitPending.clear();
  gitCommitDetail = {};
  gitCommitRows.clear();
  // Emptying the rows is a change of content too, so the revision moves here as well as on a load.
  ++gitCommitRowsRevision;
  gitCommitLoading = false;
  gitCommitIgnoreWS = false;
  gitCommitSignatureLoad.cancel();
  gitCommitSignature = {};
  gitCommitSignatureHash.clear();
  gitCommitSignatureErr.clear();
  gitCommitSignatureBusy = false;
  containingLoad.cancel();
  containingOpen = containingBusy = false;
  containingHash.clear();
  containingBranches.clear();
  commitFileLoad.cancel();
  commitFileOpen = commitFileBusy = false;
  commitFileHash.clear();
  commitFilePreview = {};
}

// Entries capture copies of the hash and texts, so the menu does not depend on the detail once
// built. The part and its session are captured by reference and must outlive the menu.
std::vector<MenuItem> commitDetailMenu(HistoryPart& part, const model::CommitDetail& detail) {
  namespace L = locales;
  SessionPart& s = part.session();
  const std::string hash = detail.Hash;
  const std::string shortHash = detail.Short.empty() ? hash.substr(0, 7) : detail.Short;
  // Since one branch is a temporary, the conditional yields a copy, which the const reference
  // keeps alive to the end of the function. Empty means no operation, or a status not loaded yet.
  const std::string& op = s.gitStatus ? s.gitStatus->Operation.Kind : std::string();
  std::vector<MenuItem> m;
  m.push_back(actionItem(L::WorkbenchMarkCompare(), true,
                         [&part, hash, shortHash]() { part.markCompareBase(hash, shortHash); }));
  m.push_back(actionItem(L::WorkbenchCompareWithMarked(), true,
                         [&part, hash, shortHash]() { part.openCompareWith(hash, shortHash); }));
  m.push_back(actionItem(L::WorkbenchOpenCommit(), true,
                         [&part, hash]() { part.openCommitOnRemote(hash); }));
  m.push_back(actionItem(L::WorkbenchCopyCommitLink(), true,
                         [&part, hash]() { part.copyCommitLink(hash); }));
  m.push_back(commitMenuSeparator());
  m.push_back(actionItem(L::WorkbenchBranchFromCommit(), true,
                         s.requests.asker(branches::CreateFrom{hash})));
  m.push_back(actionItem(L::WorkbenchContainingBranches(), true,
                         [&part, hash]() { part.openContainingBranches(hash); }));
  m.push_back(actionItem(L::WorkbenchWorktreeAtCommit(), true,
                         s.requests.asker(worktrees::AtCommit{hash})));
  m.push_back(actionItem(L::WorkbenchTagHere(), true, s.requests.asker(tags::Open{hash})));
  m.push_back(actionItem(L::WorkbenchCheckoutDetach(), true,
                         [&part, hash]() { part.requestCheckoutDetach(hash); }));
  m.push_back(commitMenuSeparator());
  // Rewording and rebasing rewrite history, so they are offered only while no operation is in
  // progress.
  if (op.empty()) {
    m.push_back(actionItem(L::WorkbenchRewordCommit(), true,
                           s.requests.asker(operations::RewordCommit{hash, detail.Subject})));
    m.push_back(actionItem(L::WorkbenchInteractiveRebase(), true,
                           s.requests.asker(operations::InteractiveRebase{detail.Parents})));
  }
  // Outside a bisect the menu offers to start one, even when op is some other operation. During a
  // bisect it offers the good and bad marks instead, and while bisectRunRunning is set it offers
  // neither.
  if (op != "bisect") {
    m.push_back(actionItem(L::WorkbenchStartBisect(), true,
                           s.requests.asker(operations::StartBisect{hash})));
  } else if (!s.bisectRunRunning) {
    m.push_back(actionItem(
        L::WorkbenchBisectMarkGood(), true,
        s.requests.asker(operations::BisectMark{hash, operations::BisectVerdict::Good})));
    m.push_back(
        actionItem(L::WorkbenchBisectMarkBad(), true,
                   s.requests.asker(operations::BisectMark{hash, operations::BisectVerdict::Bad})));
  }
  m.push_back(actionItem(L::WorkbenchReflogSoftReset(), true,
                         s.requests.asker(recovery::ResetTo{hash, recovery::ResetMode::Soft})));
  m.push_back(
      actionItem(L::WorkbenchCherryPick(), true, [&part, hash]() { part.cherryPickCommit(hash); }));
  // Adds one entry for an ordinary commit, or two for a merge of two parents.
  part.revertMenu(m, hash, detail.Parents);
  m.push_back(commitMenuSeparator());
  m.push_back(actionItem(L::WorkbenchCopyMessage(), true,
                         [&s, subject = detail.Subject]() { s.copyToClipboard(subject); }));
  // The full message is put together when the menu is built, so the click copies the text as it
  // was then.
  m.push_back(actionItem(
      L::WorkbenchCopyFullMessage(), true,
      [&s, full = commitFullMessage(detail.Subject, detail.Body)]() { s.copyToClipboard(full); }));
  m.push_back(actionItem(L::WorkbenchSavePatch(), true,
                         s.requests.asker(patches::SaveCommit{hash, shortHash})));
  m.push_back(
      actionItem(L::WorkbenchCopyPatch(), true, s.requests.asker(patches::CopyCommit{hash})));
  m.push_back(actionItem(L::WorkbenchExportArchive(), true,
                         s.requests.asker(patches::ExportArchive{hash, shortHash})));
  return m;
}

std::vector<MenuItem> commitFileMenu(HistoryPart& part, const std::string& hash,
                                     const std::string& path) {
  namespace L = locales;
  SessionPart& s = part.session();
  std::vector<MenuItem> m;
  m.push_back(actionItem(L::WorkbenchViewCommitFile(), true,
                         [&part, hash, path]() { part.openCommitFile(hash, path); }));
  m.push_back(actionItem(L::WorkbenchSaveFileAtCommit(), true,
                         s.requests.asker(patches::SaveCommitFile{hash, path})));
  // Only announces the choice as an event; nothing is restored in this function.
  m.push_back(actionItem(L::WorkbenchRestoreCommitFile(), true, [&s, hash, path] {
    s.events.publish(history::CommitFileRestoreChosen{hash, path});
  }));
  // The path comes first here, while openCommitFile takes the hash first. Both are strings, so a
  // swap would compile unnoticed.
  m.push_back(actionItem(L::WorkbenchBlameAtCommit(), true,
                         [&part, hash, path]() { part.openBlameRev(path, hash); }));
  // Leads to the History tab, listing the file's commits from this commit instead of the usual
  // branch.
  m.push_back(actionItem(L::WorkbenchFileHistoryAtCommit(), true,
                         [&part, hash, path]() { part.showFileHistoryAt(path, hash); }));
  m.push_back(actionItem(L::WorkbenchCopyPath(), true, [&s, path]() { s.copyToClipboard(path); }));
  return m;
}

}  // namespace larkspire::views
