// The diff viewer's loading and rows: one load at a time owns the view (a
// done step overtaken by a later load changes nothing), a failure keeps the
// previous diff on screen, and the header's view options persist.

#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_patch.h"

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
void saveDiffOptions(App& app) {
  app.updateSettings([split = app.gitDiffSplit, wrap = app.gitDiffWrap,
                      ignoreWS = app.gitDiffIgnoreWS](config::Settings& s) {
    s.Git.DiffSplit = split;
    s.Git.DiffWrap = wrap;
    s.Git.DiffIgnoreWhitespace = ignoreWS;
    return base::Err();
  });
}

}  // namespace

void WorkbenchPart::loadGitDiff() {
  if (app().RepoRoot().empty() || app().gitSelectedPath.empty() || !app().services.Diff()) return;
  model::DiffRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Path = app().gitSelectedPath;
  req.Staged = gitDiffStaged;
  req.Context = -1;  // the diffContext setting
  req.NoTruncate = gitDiffLoadAll;
  req.IgnoreWhitespace = gitDiffIgnoreWS;
  gitDiffLoading = true;
  gitImageLoad.cancel();  // the image of an older load is late now

  auto diff = app().services.Diff();
  gitDiffLoad.start(
      app(), "git.diff", TaskKind::Quiet, "",
      [diff, req](const base::Context& ctx) { return diff->Diff(ctx, req); },
      [this, req](base::Result<model::Diff> got) { finishGitDiff(req, std::move(got)); });
}

void WorkbenchPart::finishGitDiff(const model::DiffRequest& req, base::Result<model::Diff> got) {
  gitDiffLoading = false;
  if (!got) {
    app().gitDiffFailed = true;
    app().reportError(got.error());
    if (!keepsOwnDiffBanner(app().errorCode)) {
      app().errorMsg = locales::WorkbenchDiffReload();
      app().errorCode = "git";
    }
    app().refresh();
    return;
  }
  // The reload hint is this viewer's own banner; any other banner that must
  // outlive a success stays, and so does the stale refusal of this file, which
  // says that the diff was reloaded.
  const bool staleShown = app().errorCode == apperr::codes::GitStale &&
                          gitDiffStaleFile == diffFileKey(req.Path, req.Staged);
  if (app().gitDiffFailed && app().errorCode == "git" &&
      app().errorMsg == locales::WorkbenchDiffReload()) {
    app().errorMsg.clear();
    app().errorCode.clear();
  } else if (!staleShown && !app().keepsErrorBanner()) {
    app().clearError();
  }
  app().gitDiffFailed = false;
  gitDiffShownIgnoreWS = req.IgnoreWhitespace;
  gitDiff = std::move(*got);
  gitCollapsedHunks.clear();
  setGitDiffRows(buildDiffRows(nullptr, gitDiff));
  gitDiffChosen.clear();
  clearGitImage();
  if (gitDiff.Binary && isImagePath(req.Path)) loadGitImage(req.RepoID, req.Path, req.Staged);
  app().refresh();
}

void WorkbenchPart::loadFullDiff() {
  gitDiffLoadAll = true;
  loadGitDiff();
}

bool WorkbenchPart::handleStaleDiff(const base::Err& err) {
  if (!apperr::Is(err, apperr::codes::GitStale)) return false;
  app().reportError(err);
  gitDiffStaleFile = diffFileKey(app().gitSelectedPath, gitDiffStaged);
  gitDiffLoadAll = false;
  loadGitDiff();
  return true;
}

void WorkbenchPart::setGitDiffRows(std::vector<diffRow> rows) {
  gitDiffRows = std::move(rows);
  ++gitDiffRowsRevision;
}

void WorkbenchPart::toggleHunkCollapsed(int hunk) {
  if (hunk < 0 || static_cast<size_t>(hunk) >= gitDiff.Hunks.size()) return;
  bool& folded = gitCollapsedHunks[hunk];
  folded = !folded;
  ++gitCollapsedHunksRevision;
  setGitDiffRows(buildDiffRows(&gitCollapsedHunks, gitDiff));
  const int count = static_cast<int>(gitDiffRows.size());
  if (gitDiffSelected >= count) gitDiffSelected = count - 1;
  gitDiffChosen.clear();
  app().refresh();
}

void WorkbenchPart::copySelectedDiff() {
  if (gitDiff.Binary || gitDiff.Empty()) return;
  const std::string text = formatUnifiedDiff(gitDiff);
  if (base::TrimSpace(text).empty()) return;
  app().copyToClipboard(text);
}

void WorkbenchPart::chooseDiffRows(int cursor, std::set<int> chosen) {
  if (chosen.size() < 2) chosen.clear();
  if (cursor == gitDiffSelected && chosen == gitDiffChosen) return;
  gitDiffSelected = cursor;
  gitDiffChosen = std::move(chosen);
  app().refresh();
}

void WorkbenchPart::copyDiffSelection() {
  const std::string text = diffSelectionText(app());
  if (!text.empty()) app().copyToClipboard(text);
}

void WorkbenchPart::setGitDiffSplit(bool split) {
  if (split == gitDiffSplit) return;
  gitDiffSplit = split;
  saveDiffOptions(app());
}

void WorkbenchPart::toggleGitDiffWrap() {
  session().gitDiffWrap = !session().gitDiffWrap;
  saveDiffOptions(app());
}

void WorkbenchPart::toggleGitDiffIgnoreWS() {
  gitDiffIgnoreWS = !gitDiffIgnoreWS;
  saveDiffOptions(app());
  loadGitDiff();
}

}  // namespace larkspire::views
