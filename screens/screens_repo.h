#pragma once

// A real repository for the screenshots of the window chrome, made with git
// in a temporary folder: a branch ahead of and behind its upstream, a few
// local branches and two remotes. Its facts are read back with git into
// the view state, as the repository screens would show them.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

class QTemporaryDir;

namespace larkspire::views {

struct App;

// The language the pictures are drawn in: what the catalogue's locale
// provider returns.
std::string& screensLocale();

// Runs git in folder with a fixed identity and no system configuration; the
// trimmed output, or a null string on failure (said on stderr).
QString git(const QString& folder, const QStringList& args);
// Appends the subject as a line to file, then adds and commits it.
bool commit(const QString& folder, const QString& file, const QString& subject);

// The workbench over real repositories: flat and tree lists, a filter
// without matches, a conflict group and the narrow drawer. Returns the
// number of pictures that failed.
int renderWorkbench(const QString& folder, const char* theme, const char* language);
// The diff viewer's image diff side by side and as an overlay, a binary
// file and a rendered Markdown file, each in a card of the viewer's size.
// Returns the number of pictures that failed.
int renderImageDiff(const QString& folder, const char* theme, const char* language);
// The commit bar: empty, ready with its counter, Amend over a pushed tip,
// the hint after a commit, the narrow window's two rows and a bare
// repository. Returns the number of pictures that failed.
int renderCommitBar(const QString& folder, const char* theme, const char* language);

// The History tab over a repository with many merges: the graph with a
// chosen commit, all branches, the stale notice, the compare mark, a file's
// history, no match and no commits. Returns the number of pictures that
// failed.
int renderHistory(const QString& folder, const char* theme, const char* language);

// The Logs page over real log files written by the program's logger (all
// lines, then filtered) and the About page with every build fact known.
// Returns the number of pictures that failed.
int renderLogsAndAbout(const QString& folder, const char* theme, const char* language);

// The settings window's General, Advanced and About tabs, and the window
// with the reset confirmation and with a failed save. Returns the number of
// pictures that failed.
int renderSettings(const QString& folder, const char* theme, const char* language);

// The settings window's Git tab over a real repository, and its failure
// lines. Returns the number of pictures that failed.
int renderGitSettings(const QString& folder, const char* theme, const char* language);

// The blame dialog with the ignore-revisions box, the compare dialog with
// its files and a diff, and a file's history. Returns the number of
// pictures that failed.
int renderHistoryDialogs(const QString& folder, const char* theme, const char* language);
// The History tab over a merge-heavy graph with the detail of a signed,
// tagged commit; the branches containing an early commit; a file at the
// commit. Returns the number of pictures that failed.
int renderHistoryDetail(const QString& folder, const char* theme, const char* language);
// The recovery dialog with a snapshot of each kind and a patch or a work
// tree previewed, a filter without matches, and the reflog dialog. Returns
// the number of pictures that failed.
int renderRecovery(const QString& folder, const char* theme, const char* language);

// The commit bar's undo notice after discards and a restore from a stash,
// and the confirmations of discarding, of a partial stash and of restoring
// a file of a commit. Returns the number of pictures that failed.
int renderDiscard(const QString& folder, const char* theme, const char* language);

// The Stashes tab: the create form with the list and a worktree, the stash
// detail with a hunk restore's outcome, the hunk picker and the
// branch-from-stash modal. Returns the number of pictures that failed.
int renderStashes(const QString& folder, const char* theme, const char* language);
// The AI rail idle, without an agent, streaming, with a suggestion and as
// the narrow window's overlay; the "ai-commit" confirmation measuring and
// ready; the explanation modal. Returns the number of pictures that failed.
int renderAI(const QString& folder, const char* theme, const char* language);
// The branch review modal: a review with findings and its receipt, a stale
// receipt restored from an earlier review, and no base to offer.
int renderBranchReview(const QString& folder, const char* theme, const char* language);

// The change review modal: the file list, a review streaming and the
// finished review with its receipt and stale note.
int renderReview(const QString& folder, const char* theme, const char* language);

// The Files tab: tree, text, image, Markdown, binary, search and the path dialog.
int renderFiles(const QString& folder, const char* theme, const char* language);
// The automation server's settings section: stopped, running with the token
// revealed, failed with the token masked.
int renderMCP(const QString& folder, const char* theme, const char* language);
int renderAISettings(const QString& folder, const char* theme, const char* language);

// The three-way conflict editor: a highlighted block with the truncation
// note, a block past the shown lines and its focus view, and the resolved
// note. Returns the number of pictures that failed.
int renderThreeWay(const QString& folder, const char* theme, const char* language);
// The AI proposals for a conflicted file: cards with previews, and a reply
// that could not be used. Returns the number of pictures that failed.
int renderConflictAI(const QString& folder, const char* theme, const char* language);

// The push dialogs: push-as, the preflight with warnings, with blocking
// findings and the typed word, with a private key, and a push of all tags.
// Returns the number of pictures that failed.
int renderPush(const QString& folder, const char* theme, const char* language);
// The block resolver with two blocks, the unmerged card and the whole-file
// editor over a real merge. Returns the number of pictures that failed.
int renderConflicts(const QString& folder, const char* theme, const char* language);
// The pull-from modal, as it opens and while it pulls.
int renderSync(const QString& folder, const char* theme, const char* language);
// Conflict memory on and off, and the history rewrites dialog with a range
// diff and with no records.
int renderRewrites(const QString& folder, const char* theme, const char* language);
// The bundle export, import and result dialogs and the patch and mailbox
// confirmations.
int renderPatch(const QString& folder, const char* theme, const char* language);
// The Tags dialog with a verified tag and its card, filtered to nothing while
// a verification runs, with a start point and no tags, and the rename dialog.
int renderTags(const QString& folder, const char* theme, const char* language);
// The LFS panel, Git config, sparse checkout and the Git output log.
int renderLFS(const QString& folder, const char* theme, const char* language);

// The status bar's interrupted-batch notice, the batch result with failures,
// skips and done paths, and the lock confirmation with seven lock files.
// Returns the number of pictures that failed.
int renderBatch(const QString& folder, const char* theme, const char* language);

// The Branches tab, its detail pane, the merge previews and the create and
// rename dialogs over a real repository with two bare remotes.
int renderBranches(const QString& folder, const char* theme, const char* language);
// The repository rail: list, folders, empty hidden filter, a search without
// matches and the collapsed strip. Returns the number of pictures that failed.
int renderRail(const QString& folder, const char* theme, const char* language);

class ScreensRepo {
 public:
  ScreensRepo();
  ~ScreensRepo();
  // False when git is missing or a step failed (the error went to stderr).
  bool ok() const { return ok_; }
  // Fills the repository, status, branches, remotes and recent list.
  void showIn(App& app) const;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString work_;
  bool ok_ = false;
};

// Operations in progress: an interactive rebase at step 3 of 7 with its
// plan, a merge with conflicts, a bisect, a bare repository's notice and
// the reword modal. Returns the number of pictures that failed.
int renderOperations(const QString& folder, const char* theme, const char* language);

// The command palette over a shown repository: with recent commands, a
// query and no match. Returns the number of pictures that failed.
int renderPalette(const QString& folder, const char* theme, const char* language);

// Quick open over a shown repository: recent files first, a query, the
// list loading and no repository. Returns the number of pictures that
// failed.
int renderQuickOpen(const QString& folder, const char* theme, const char* language);

// The split-commit composer: every row ticked with the remainder warning,
// and the result panel after a split at a rebase's edit stop. Returns the
// number of pictures that failed.
int renderSplit(const QString& folder, const char* theme, const char* language);
// The repository-health and automated bisect dialogs in their states.
// Returns the number of pictures that failed.
int renderHealth(const QString& folder, const char* theme, const char* language);

// The clone dialog idle and busy, the new-repository dialog, and the Remotes
// dialog alone and under its rename dialog. Returns the number of pictures
// that failed.
int renderClone(const QString& folder, const char* theme, const char* language);
// The Worktrees dialog with a stale row and the repair dialog, the
// Submodules dialog, the diff pane's submodule pointer body, the Git hooks
// dialog and the hook editor. Returns the number of pictures that failed.
int renderWorktreesSubmodulesHooks(const QString& folder, const char* theme, const char* language);

// The workspace page: overview (fresh and stale), the empty page, activity by
// day, code results and the sync result dialog. Returns the number of
// pictures that failed.
int renderWorkspacePage(const QString& folder, const char* theme, const char* language);

// The pull request list, the create dialog and the forge tokens section.
int renderForge(const QString& folder, const char* theme, const char* language);

}  // namespace larkspire::views
