// The diff viewer's loading and rows: one load at a time owns the view (a
// done step overtaken by a later load changes nothing), a failure keeps the
// previous diff on screen, and the header's view options persist.

#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/free_off_main.h"
#include "views/session/session_part.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_patch.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// Failures whose own banner text says more than the reload hint.
bool keepsOwnDiffBanner(std::string_view code) {
  return code == "git_auth" || code == "git_locked" || code == "git_missing";
}

// Names a file and the side of it shown.
std::string diffFileKey(std::string_view path, bool staged) {
  std::string key(path);
  key += '\0';
  key += staged ? '1' : '0';
  return key;
}

// Saves the header's three view options from the view state (and redraws).
void saveDiffOptions(WorkbenchPart& part) {
  part.session().updateSettings([split = part.gitDiffSplit, wrap = part.session().gitDiffWrap,
                                 ignoreWS = part.gitDiffIgnoreWS](config::Settings& s) {
    s.Git.DiffSplit = split;
    s.Git.DiffWrap = wrap;
    s.Git.DiffIgnoreWhitespace = ignoreWS;
    return base::Err();
  });
}

// From this many lines a diff shown hands its read's scratch back.
constexpr size_t kReturnMemoryFromLines = 100'000;

size_t diffLineCount(const model::Diff& d) {
  size_t n = 0;
  for (const model::Hunk& h : d.Hunks) n += h.Lines.size();
  return n;
}

}  // namespace

void WorkbenchPart::loadGitDiff() {
  loadGitDiffOf(gitDiffStaged);
}

void WorkbenchPart::loadGitDiffOf(bool staged) {
  loadConflictGlance();
  gitDiffOwed = false;
  if (session().RepoRoot().empty() || session().gitSelectedPath().empty() ||
      !session().services().Diff())
    return;
  model::DiffRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Path = session().gitSelectedPath();
  req.Staged = staged;
  req.Context = -1;  // the diffContext setting
  req.NoTruncate = gitDiffLoadAll;
  req.IgnoreWhitespace = gitDiffIgnoreWS;
  gitDiffLoading = true;
  gitDiffHeldLoad = 0;
  gitDiffHeld.reset();
  gitDiffFollowsMove = false;
  const uint64_t mine = ++gitDiffStarts;
  gitDiffStartedPath = req.Path;
  gitDiffStartedStaged = req.Staged;
  gitImageLoad.cancel();  // the image of an older load is late now

  auto diff = session().services().Diff();
  gitDiffLoad.start(
      session(), "git.diff", TaskKind::Quiet, "",
      [diff, req](const base::Context& ctx) { return diff->Diff(ctx, req); },
      [this, req, mine](base::Result<model::Diff> got) {
        if (mine == gitDiffHeldLoad) {
          gitDiffHeld.emplace(req, std::move(got));
          return;
        }
        finishGitDiff(req, std::move(got));
      });
}

void WorkbenchPart::loadGitDiffBesideStatus(std::optional<bool> staged) {
  const bool side = staged.value_or(gitDiffStaged);
  loadGitDiffOf(side);
  if (!gitDiffLoading) return;
  if (session().gitStatusInflight.load() == 1) gitDiffHeldLoad = gitDiffStarts;
  gitDiffFollowsMove = side != gitDiffStaged;
}

void WorkbenchPart::releaseHeldDiff(bool show) {
  if (!show && gitDiffHeldLoad != 0 && gitDiffHeldLoad == gitDiffStarts && gitDiffLoading) {
    gitDiffLoad.cancel();  // its file is no longer shown
    gitDiffLoading = false;
    gitDiffFollowsMove = false;
  }
  gitDiffHeldLoad = 0;
  auto held = std::exchange(gitDiffHeld, std::nullopt);
  if (show && held) finishGitDiff(held->first, std::move(held->second));
}

void WorkbenchPart::finishGitDiff(const model::DiffRequest& req, base::Result<model::Diff> got) {
  gitDiffLoading = false;
  gitDiffFollowsMove = false;
  if (!got) {
    gitDiffFailed = true;
    session().reportError(got.error());
    if (!keepsOwnDiffBanner(session().errorCode())) {
      session().ShowError(locales::WorkbenchDiffReload(), "git");
    }
    session().refresh();
    return;
  }
  // The reload hint is this viewer's own banner; any other banner that must
  // outlive a success stays, and so does the stale refusal of this file, which
  // says that the diff was reloaded.
  const bool staleShown = session().errorCode() == apperr::codes::GitStale &&
                          gitDiffStaleFile == diffFileKey(req.Path, req.Staged);
  if (gitDiffFailed && session().errorCode() == "git" &&
      session().errorMsg() == locales::WorkbenchDiffReload()) {
    session().ShowError("", "");
  } else if (!staleShown && !session().keepsErrorBanner()) {
    session().clearError();
  }
  gitDiffFailed = false;
  gitDiffShownIgnoreWS = req.IgnoreWhitespace;
  gitDiff = std::move(*got);
  // The read of a huge diff (or of one cut at the line limit: git's whole
  // output was read) left its output and parse, several times the record,
  // freed in the worker's heap: handed back, the process does not stay at
  // that peak.
  if (gitDiff.Truncated || diffLineCount(gitDiff) >= kReturnMemoryFromLines) {
    returnFreedMemoryOffMain();
  }
  gitDiffShownPath = req.Path;
  gitDiffShownStaged = req.Staged;
  gitCollapsedHunks.clear();
  setGitDiffRows(buildDiffRowRefs(nullptr, gitDiff));
  gitDiffChosen.clear();
  clearGitImage();
  if (gitDiff.Binary && isImagePath(req.Path)) loadGitImage(req.RepoID, req.Path, req.Staged);
  session().refresh();
}

void WorkbenchPart::loadFullDiff() {
  gitDiffLoadAll = true;
  loadGitDiff();
}

bool WorkbenchPart::handleStaleDiff(const base::Err& err) {
  if (!apperr::Is(err, apperr::codes::GitStale)) return false;
  session().reportError(err);
  gitDiffStaleFile = diffFileKey(session().gitSelectedPath(), gitDiffStaged);
  gitDiffLoadAll = false;
  loadGitDiff();
  return true;
}

void WorkbenchPart::setGitDiffRows(diffRowStore rows) {
  rows.readKindsFrom(&gitDiff);
  gitDiffRowsShared = std::make_shared<const diffRowStore>(std::move(rows));
  gitDiffWords.clear();
  ++gitDiffRowsRevision;
}

void WorkbenchPart::toggleHunkCollapsed(int hunk) {
  if (hunk < 0 || static_cast<size_t>(hunk) >= gitDiff.Hunks.size()) return;
  bool& folded = gitCollapsedHunks[hunk];
  folded = !folded;
  ++gitCollapsedHunksRevision;
  setGitDiffRows(buildDiffRowRefs(&gitCollapsedHunks, gitDiff));
  const int count = static_cast<int>(gitDiffRows().size());
  if (gitDiffSelected >= count) gitDiffSelected = count - 1;
  gitDiffChosen.clear();
  session().refresh();
}

void WorkbenchPart::copySelectedDiff() {
  if (gitDiff.Binary || gitDiff.Empty()) return;
  const std::string text = formatUnifiedDiff(gitDiff);
  if (base::TrimSpace(text).empty()) return;
  session().copyToClipboard(text);
}

void WorkbenchPart::chooseDiffRows(int cursor, std::set<int> chosen) {
  if (chosen.size() < 2) chosen.clear();
  if (cursor == gitDiffSelected && chosen == gitDiffChosen) return;
  gitDiffSelected = cursor;
  gitDiffChosen = std::move(chosen);
  session().refresh();
}

void WorkbenchPart::copyDiffSelection() {
  const std::string text = diffSelectionText(*this);
  if (!text.empty()) session().copyToClipboard(text);
}

void WorkbenchPart::setGitDiffSplit(bool split) {
  if (split == gitDiffSplit) return;
  gitDiffSplit = split;
  saveDiffOptions(*this);
}

void WorkbenchPart::toggleGitDiffWrap() {
  session().gitDiffWrap = !session().gitDiffWrap;
  saveDiffOptions(*this);
}

void WorkbenchPart::toggleGitDiffIgnoreWS() {
  gitDiffIgnoreWS = !gitDiffIgnoreWS;
  saveDiffOptions(*this);
  loadGitDiff();
}

}  // namespace larkspire::views
