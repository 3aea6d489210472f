#pragma once

// The workbench: the change list and its status engine, the diff viewer
// with its find bar, image diff and Markdown preview, staging and the
// commit bar.

#include <memory>
#include <vector>

#include "model/repo_change.h"
#include "views/framework/banner_rows.h"
#include "views/framework/diff_rows.h"
#include "views/framework/framework_part.h"
#include "views/framework/markdown_paths.h"
#include "views/session/session_link.h"
#include "views/session/workbench_tab.h"
#include "views/workbench/change_rows.h"
#include "views/workbench/confirms.h"
#include "views/workbench/conflict_glance.h"
#include "views/workbench/diff_find.h"
#include "views/workbench/image_source.h"
#include "views/workbench/staging.h"

namespace larkspire::views {

struct SessionPart;
class StatusReadShare;

// This feature's error-banner buttons (views/framework/banner_rows.h).
inline constexpr BannerAction kRefreshDiffAction{"RefreshDiff"};
inline constexpr BannerAction kHookRetryAction{"HookRetry"};
inline constexpr BannerAction kLockClearAction{"LockClear"};
inline constexpr BannerAction kHookSkipAction{"HookSkip"};

// The working Git values the workbench and the settings window's Git tab
// share, and the workbench's layout.
struct WorkbenchState {
  // layout
  float workbenchWidth = 300;
  bool queueOpen = false;
  int gitImageOpacity = 55;

  // working Git values
  bool gitCommitSign = false;
  std::string gitSigningKey;
  bool gitDiffSplit = false;
  bool gitDiffIgnoreWS = false;
  bool gitShowUntracked = true;
  bool gitStageAllByDefault = false;
  bool gitStageAll = false;
  int64_t gitSortMode = 0;
  bool gitTreeMode = false;
};

// The shown repository's change list, its status engine and the tabs'
// loads, and fields of other screens that a switch resets or the memory
// keeps.
struct ChangesState {
  // status engine and change list
  // The statistics pass of the shown status: a newer status cancels it.
  Load<std::vector<model::Change>> gitStatsLoad;
  std::vector<workbenchRow> gitRows;
  uint64_t gitRowsRevision = 0;  // moves on with every rebuild of gitRows
  // The digest of gitRows when they came ready made, else null: what the
  // next read works out the list's update from.
  std::shared_ptr<const KeyedDigest> gitRowsDigest;
  // The change list's own copy of gitRows and its update, made with them off
  // the main thread; the list takes it at the revision it was made for.
  KeyedUpdate<workbenchRow> gitListRows;
  std::vector<int> gitListHeaders;      // the group header rows of gitListRows
  std::vector<uint8_t> gitListHeights;  // the heights of gitListRows
  uint64_t gitListRowsRevision = 0;
  std::string gitRowsLocale;  // the language of the group headers in gitRows
  ListState gitChangeList;
  int gitSelected = -1;
  std::string gitSearch;
  std::set<std::string> gitCollapsedDirs;
  std::set<std::string> gitChosen;
  model::Diff gitDiff;
  bool gitDiffStaged = false;
  bool gitDiffLoadAll = false;        // the whole diff, past the truncation limit
  hunkCollapseMap gitCollapsedHunks;  // hunks folded in the diff viewer; empty: none

  // the Changes tab: how far the whole-list batch that runs got (paths done
  // of the whole) and what stops it
  size_t gitBatchDone = 0;
  size_t gitBatchTotal = 0;
  CancelFunc gitBatchCancel;
};

// The commit bar and the commit it makes (app_commit.cpp). The options are
// the window's and survive a repository switch; the caches record the
// repository they were asked for and are emptied by a switch.
struct CommitState {
  bool gitCommitBusy = false;  // from the start of "git.commit" to its completion
  bool gitAmend = false;       // cleared by a successful commit
  bool gitSignoff = false;
  std::vector<std::string> gitRecentMessages;
  std::string gitRecentMessageRepo;    // the repository they were loaded for;
                                       // empty: not loaded
  bool gitRecentMessagesRead = false;  // the load for gitRecentMessageRepo has come back
  std::string commitTemplateRepo;      // the repository the template was last asked for
  // The commit box and the drafts it keeps per repository (by repository key).
  std::string gitCommitMessage;
  std::string commitDraftKey;  // where the commit box text belongs
  std::map<std::string, std::string> commitDrafts;
  std::string restoreSelectedPath;  // a change to select again after the next status
};

// An image load's result: both sides decoded off the main thread, beside the
// bytes they came from.
struct ImageLoaded {
  model::ImageDiff diff;
  std::shared_ptr<const ImageSource> before, after;
};

// The image diff and the Markdown preview of the diff viewer
// (app_image.cpp). The decoded images are the widget layer's, behind
// ImageSource; the raw bytes stay beside them for copying.
struct DiffPreviewState {
  // image diff
  std::shared_ptr<const ImageSource> gitImageOld, gitImageNew;
  std::string gitImageOldData, gitImageNewData;
  bool gitImageLoading = false;
  bool gitImageTooLarge = false;
  bool gitImageFailed = false;
  Load<ImageLoaded> gitImageLoad;  // cancelled by every diff load
  bool gitImageOnion = false;      // overlay instead of side by side; per window

  // Markdown preview
  std::string gitMarkdownPath;  // empty: no preview open
  bool gitMarkdownStaged = false;
  model::FilePreview gitMarkdown;
  bool gitMarkdownLoading = false;
  bool gitMarkdownFailed = false;
  uint64_t gitMarkdownRevision = 0;  // moves whenever gitMarkdown is replaced
  std::string gitMarkdownOwner;      // path, NUL, "true"/"false": whose view state is kept
  std::shared_ptr<MarkdownImageCache> gitMarkdownImages = std::make_shared<MarkdownImageCache>();
  Load<model::FilePreview> gitMarkdownLoad;
};

// What the body of a binary diff shows, first match wins.
enum class ImageDiffBody { Binary, Loading, TooLarge, Images };
// What the Markdown preview pane shows, first match wins.
enum class MarkdownBody { Loading, Failed, Document, Empty };

// Loads one image reference of a Markdown document off the main thread.
using MarkdownImageLoader =
    std::function<base::Result<std::shared_ptr<const ImageSource>>(std::string_view ref)>;

// The diff viewer of the shown repository: the load sequence, the rows the
// body draws with their cursor and chosen rows, and the find bar. Main
// thread only.
struct DiffViewState {
  Load<model::Diff> gitDiffLoad;
  bool gitDiffLoading = false;
  bool gitDiffFailed = false;  // the last diff load failed: the banner offers a reload
  // The unified rows of gitDiff under the collapse set, shared with the list
  // that shows them: never changed in place, replaced by setGitDiffRows.
  std::shared_ptr<const diffRowStore> gitDiffRowsShared = std::make_shared<const diffRowStore>();
  uint64_t gitDiffRowsRevision = 0;  // moves on with every change of the rows
  const diffRowStore& gitDiffRows() const { return *gitDiffRowsShared; }
  hunkWordSpans gitDiffWords;  // the word spans of gitDiff's hunks drawn so far
  // Diff loads started so far, and the file and side of the last: a status
  // read keeps a load of the shown file started after it began.
  uint64_t gitDiffStarts = 0;
  std::string gitDiffStartedPath;
  bool gitDiffStartedStaged = false;
  // The load (its number among gitDiffStarts) started beside a status read
  // after a stage: its result waits for that read's rows, which may show the
  // file on its other side, and is then shown or dropped.
  uint64_t gitDiffHeldLoad = 0;
  std::optional<std::pair<model::DiffRequest, base::Result<model::Diff>>> gitDiffHeld;
  // That load reads the side a stage moved the whole shown file to: until it
  // lands, the diff on screen (the same changes) stays instead of a spinner.
  bool gitDiffFollowsMove = false;
  // The file and side gitDiff shows: a reload of them keeps the rows on
  // screen until it lands, instead of a spinner.
  std::string gitDiffShownPath;
  bool gitDiffShownStaged = false;
  // A status applied while the Changes tab was hidden: the selected file's
  // diff waits until the tab shows.
  bool gitDiffOwed = false;
  // The same for the line counts of changes only in the work tree, which
  // only the tab's rows show (the commit bar shows the staged ones).
  bool gitCountsOwed = false;
  // Moves on with every collapse toggle: the find bar's cache compares it
  // (a set the user folds, no load).
  uint64_t gitCollapsedHunksRevision = 0;
  int gitDiffSelected = -1;     // the cursor row; -1 for none
  std::set<int> gitDiffChosen;  // rows chosen for staging, discarding and stashing
  // The shown diff was loaded with whitespace changes ignored: its hunks and
  // lines are not the ones a patch of the file is cut from.
  bool gitDiffShownIgnoreWS = false;
  // Path, NUL and side of a file whose hunk or line change was refused as
  // stale: the reload it gets keeps the banner that says so.
  std::string gitDiffStaleFile;

  // the selected conflicted file (app_conflict_glance.cpp)
  Load<ConflictGlance> gitConflictLoad;
  ConflictGlance gitConflict;  // kept while the same file is read again
  bool gitConflictLoading = false;
  bool gitConflictFailed = false;

  // find bar
  bool gitDiffFindOpen = false;
  std::string gitDiffFindQuery;                     // as typed
  int gitDiffFindAt = 0;                            // the current match in gitDiffFindRows
  std::optional<std::vector<int>> gitDiffFindRows;  // none: not computed
  bool gitDiffFindReveal = false;  // scroll the current match into view at the next draw
  diffFindCacheKey gitDiffFindCache;
};

// The room the window gives the workbench: its width beside the projects
// rail (none yet when not positive) and whether the AI rail is drawn inline
// within it.
struct workbenchRoom {
  float beside = 0;
  bool aiRail = false;
};

struct WorkbenchPart : WorkbenchState,
                       ChangesState,
                       DiffViewState,
                       DiffPreviewState,
                       CommitState,
                       SessionLink {
  // ---- the change list's share of the status read (app_status.cpp) ---------
  // The share of a read that starts now (the session's addStatusShare).
  std::shared_ptr<StatusReadShare> statusReadShare();
  // Every frame: after a language switch, the group headers of gitRows in
  // the new language (the rows, their keys and the selection stay).
  void retitleGitRows();
  // Makes a fresh snapshot current and keeps the selected change; rows built
  // for it ahead are taken while the list's settings still fit them. The
  // shown diff is loaded again unless a load of the same file and side
  // started after diffsBefore: it read an index as new as this snapshot's.
  void applyWorktree(model::Worktree wt, preparedChangeRows rows = {},
                     std::optional<uint64_t> diffsBefore = {});
  // The same for the snapshot the session has just taken as its status.
  void applyShownStatus(preparedChangeRows rows = {}, std::optional<uint64_t> diffsBefore = {});
  // The second pass: line counts, binary and LFS marks, times.
  // changes: a copy of the shown status's changes made off the main thread,
  // when there is one.
  void scheduleChangeStats(std::shared_ptr<const std::vector<model::Change>> changes = {});
  void restoreSelectedChange();
  // Whether the Changes tab, with its diff viewer, is the tab shown.
  bool changesShown() const;
  // The Changes tab shows: the diff and the line counts a status applied
  // while it was hidden still owes it.
  void loadOwedChanges();

  // ---- change list (app_changes.cpp)
  // ------------------------------------------ Rebuilds gitRows from the
  // status, or takes rows built ahead for it.
  void syncGitRows(preparedChangeRows prepared = {});
  // The settings the rows depend on, as they are now.
  changeRowSettings gitRowSettings() const;
  void selectGitRow(int index);
  // Whether the selected file is in conflict: its row's change when the
  // selected row shows it, else a search of the changes.
  bool gitSelectedConflicted() const;
  // Selects the next (delta +1) or previous (-1) conflicted file's row, in
  // a circle; the first one when no conflicted file is selected.
  void selectAdjacentConflict(int delta);
  void selectFirstGitRow();
  // Selects path again after a rebuild (its side first) without loading.
  void reselectGitPath(const std::string& path, bool staged);
  void setGitSortMode(int mode);
  void setGitTreeMode(bool on);

  // ---- Changes tab (changes_pane.cpp)
  // ----------------------------------------- The search field: rebuilds the
  // rows and selects the first match.
  void setGitSearch(std::string text);
  // The user moved the list's selection to a row; closes the narrow drawer.
  void chooseGitRow(int index);
  void setGitChosen(std::set<std::string> keys);
  void copyGitPath(const std::string& path);
  void revealGitPath(const std::string& path);
  // Opens a repository path (made absolute) in the preferred editor.
  void openGitPathExternal(const std::string& path);
  void toggleCollapsedDir(const std::string& key);
  void persistChangesLayout();
  // Rebuilds the rows keeping the selected change.
  void relayoutChanges();

  // ---- workbench layout (app_layout.cpp)
  // -------------------------------------- The queue column's width for a
  // chosen width in the room the window gives: the clamps, the room the viewer
  // (and an inline AI rail) keeps, 260 at most below a working width of 1024.
  float queueWidthIn(float chosen, const workbenchRoom& room) const;
  float displayedQueueWidth(const workbenchRoom& room) const;
  // Sets the chosen width as shown in this room; saves it when asked.
  void setQueueWidth(bool save, float width, const workbenchRoom& room);
  // The tab strip: a tab shown afresh loads its data.
  void setWorkbenchTab(WorkbenchTab tab);
  // The Changes tab's untracked chip: flips, saves and rebuilds the rows.
  void toggleShowUntracked();

  // ---- diff viewer: loading and rows (app_diff.cpp) ---------------------------
  // Loads the selected file's diff in the background; a result overtaken by a
  // later load is dropped whole. Nothing without a repository or a file.
  void loadGitDiff();
  // The same for the given side of the selected file.
  void loadGitDiffOf(bool staged);
  // loadGitDiff of the shown file's side staged (its side now when none)
  // whose result is held until the status read in flight is shown (at once
  // when none is).
  void loadGitDiffBesideStatus(std::optional<bool> staged = std::nullopt);
  // Ends the hold: the held result is shown when show, else dropped.
  void releaseHeldDiff(bool show);
  // The done step of the newest load.
  void finishGitDiff(const model::DiffRequest& req, base::Result<model::Diff> got);
  // "Load all": the whole diff, past the truncation limit.
  void loadFullDiff();
  // A staging-type operation's git_stale error: reports it and loads the
  // diff afresh, truncated again. False, and nothing done, for any other.
  bool handleStaleDiff(const base::Err& err);
  void toggleHunkCollapsed(int hunk);
  // Replaces the unified rows and moves their revision.
  // Sets the rows, which read their lines' kinds from gitDiff.
  void setGitDiffRows(diffRowStore rows);
  // Copies the loaded diff as patch text; nothing for a binary or empty one.
  void copySelectedDiff();
  // The body's cursor row and its chosen rows (two or more, else none).
  void chooseDiffRows(int cursor, std::set<int> chosen);
  // Copies the text of the chosen rows, else of the cursor row.
  void copyDiffSelection();
  // The header's view options, saved to the settings: the layout and wrap
  // redraw, ignoring whitespace reloads the diff.
  void setGitDiffSplit(bool split);
  void toggleGitDiffWrap();
  void toggleGitDiffIgnoreWS();

  // ---- diff viewer: find bar (app_diff_find.cpp)
  // ------------------------------
  void openDiffFind();
  // Closes the bar and forgets the query.
  void closeDiffFind();
  // Moves the current match by step (+1, -1), wrapping around.
  void findAdjacentDiffMatch(int step);
  // The rows matching the trimmed query, recomputed only when the cache key
  // changed.
  const std::vector<int>& diffFindMatches();
  std::vector<int> computeDiffFindMatches(std::string_view trimmedQuery) const;
  // The query as typed changed: the first match becomes current.
  void setDiffFindQuery(std::string query);
  // Each draw of the bar: the match list, with the current match clamped.
  void syncDiffFind();

  // ---- staging (app_staging.cpp) -------------------------------------------
  // The guard of every working-tree action: in a bare repository reports
  // git_bare and returns true.
  bool rejectIfBare();
  // Hunks and lines index the diff shown; a patch is cut from the file's
  // plain diff. Refuses (true) when the two may differ: the shown diff hides
  // whitespace changes, or it carries no fingerprint (then it is reloaded as
  // a stale one would be). Staging, discarding and stashing share it.
  bool refuseDiffPicks();
  // Stages (or, from the Staged group, unstages) the whole file of a
  // change-list row; nothing for a header or directory row.
  void stageRow(int index);
  // The change list's stage action and the diff header's button: the chosen
  // rows when two or more are chosen, else the selected row.
  void stageSelected();
  // Unstages the chosen staged rows, then stages the chosen others, in one
  // task; a conflict among them stages nothing.
  void stageChosenChanges();
  // Every unstaged (resp. staged) change that is not a conflict, as one
  // batch; nothing while any whole-list batch runs.
  void stageAllChanges();
  void unstageAllChanges();
  // Stops the running stage-all or unstage-all between two of its commands.
  void cancelGroupBatch();
  // The diff's stage key: the chosen rows when two or more are chosen, else
  // the hunk or line at the cursor row of the layout shown.
  void stageDiffSelection();
  // Stages or unstages one hunk (no lines) or some of its lines of the shown
  // file, guarded by the shown diff's fingerprint.
  void stageDiff(int hunk, std::vector<int64_t> lines);
  void stageHunk(int hunk) { stageDiff(hunk, {}); }
  void stageLine(int hunk, int line) { stageDiff(hunk, {line}); }
  // All chosen diff rows of the shown file as one plan.
  void stageDiffChosenRows();
  // The chosen diff rows of the layout shown as a plan (also for discarding
  // and stashing them).
  std::vector<stageHunkOp> collectStageOpsFromChosen() const;

  // ---- discarding (app_discard.cpp) -----------------------------------------
  // The paths of the chosen change rows in row order, each once, without
  // conflicts. Linear in the rows.
  std::vector<std::string> chosenChangePaths() const;
  // Asks to discard path, or the chosen files when two or more rows are
  // chosen.
  void requestDiscard(const std::string& path);
  // The change list's discard key: the chosen rows, else the selected file.
  void discardSelectedChanges();
  // Asks to discard every unstaged change (conflicts left out and counted).
  void requestDiscardUnstaged();
  void discardUnstagedChanges(std::vector<std::string> paths);
  // Whole files, after one snapshot of them all.
  void discardFiles(std::vector<std::string> paths);
  // A hunk or lines of the shown unstaged diff, guarded by its fingerprint.
  void discardHunk(int hunk);
  void discardLine(int hunk, int line);
  // The diff's discard key: the chosen rows, else the hunk or line at the
  // cursor row of the layout shown.
  void discardDiffSelection();
  void discardDiffChosenRows();
  void discardLinesGrouped(std::vector<stageHunkOp> groups);

  // ---- restoring files from stashes and commits (app_restore.cpp) -----------
  // Each asks first; the accepted restore snapshots what it overwrites.
  void requestRestoreStashFile(const std::string& ref, const std::string& path);
  void restoreStashFile(const std::string& ref, const std::string& path);
  void requestRestoreStashFiles(const std::string& ref, const std::vector<std::string>& paths);
  void restoreStashFiles(std::string ref, std::vector<std::string> paths);
  void requestRestoreCommitFile(const std::string& hash, const std::string& path);
  void restoreCommitFile(const std::string& hash, const std::string& path);

  // ---- partial stash from the diff (app_stash_selection.cpp) ----------------
  // The chosen rows of the shown unstaged diff into a new stash.
  void stashSelectedHunks();
  void stashHunk(int hunk);
  void requestStashSelection(const std::string& path, std::vector<model::DiffOp> ops);
  void runStashSelection(const workbench::ConfirmStashSelection& confirmation);

  // ---- commit and commit bar (app_commit.cpp)
  // -------------------------------- The checks before a commit (a repository
  // ready and not bare, no operation in progress, a message, something to
  // commit), then the commit or, when Git LFS files would be committed, the
  // "commit-lfs" confirmation. A refusal sets only the banner's text.
  void commit();
  // The commit without skipping hooks: the way of commit and "commit-lfs".
  void commitConfirmed();
  // Starts "git.commit" with the trimmed message and the options as they
  // are now; nothing while one runs.
  void commitWithOptions(bool noVerify);
  // The done step of "git.commit" started in repoID for the draft under
  // draftKey. The committed message's draft goes; the commit box is emptied
  // only while it still holds that draft.
  void finishCommit(const std::string& repoID, const std::string& draftKey, bool amend,
                    const base::Err& err, const model::Commit& made);
  // The recent messages of repoID after the commit made there: the new
  // message first when the list was read and the commit added one, read
  // again otherwise.
  void noteRecentMessage(const std::string& repoID, bool amend, const model::Commit& made);
  // A change marked as a Git LFS pointer is staged, or stage-all is on.
  bool hasStagedLFS() const;
  // The Amend box; switched on with a blank message, the message is filled
  // from HEAD.
  void setGitAmend(bool on);
  // Fills a blank message from HEAD's message (while Amend stays on and the
  // same repository and draft are shown).
  void prefillAmendMessage();
  // Once per repository: the commit template into a blank message.
  void ensureCommitTemplate();
  // Once per repository (and again after each commit): the 12 recent messages.
  void ensureRecentMessages();
  // Replaces the message with the whole stored recent message at index.
  void chooseRecentMessage(size_t index);
  // The upstream is set, nothing is ahead of it and HEAD is born: an amend
  // rewrites the upstream's tip.
  bool amendTouchesPushedTip() const;
  // Files the commit box text under commitDraftKey (a blank one drops it).
  void saveCommitDraft();
  // Files the commit box text under its key, then shows path's draft.
  void swapCommitDraft(const std::string& path);

  // ---- the selected conflicted file (app_conflict_glance.cpp) ---------------
  // Reads the blocks and stages of the selected file when it is in conflict
  // (and whether it is binary, when Git wrote no markers); empties what was
  // read for any other file.
  void loadConflictGlance();
  // Empties what was read and drops a read still running.
  void clearConflictGlance();
  // Whether path is a conflicted file read as binary: no "Use both" for it.
  bool conflictBinary(std::string_view path) const;

  // ---- image diff and Markdown preview (app_image.cpp) ----------------------
  // Empties both images and their bytes and the image flags; a running image
  // load is then late.
  void clearGitImage();
  // Loads both sides of an image whose diff is binary.
  void loadGitImage(std::string repoID, std::string path, bool staged);
  ImageDiffBody imageDiffBody() const;
  void setGitImageOnion(bool onion);
  // Kept between 5 and 100.
  void setGitImageOpacity(int percent);
  // The overlay's opacity of the new image, 0.05 to 1.
  double gitImageOverlayOpacity() const;
  // The bytes the overlay's copy button copies: the new side's, else the
  // old side's.
  const std::string& gitImageCopyBytes() const;
  void copyGitImage(const std::string& bytes);
  bool gitMarkdownActive() const;
  void toggleGitMarkdownPreview();
  void loadGitMarkdownPreview();
  // Closes the preview and empties its state.
  void closeGitMarkdownPreview();
  MarkdownBody markdownBody() const;
  // The owner key of the selected file and side; true (and the key stored)
  // when it differs from gitMarkdownOwner, so the view drops its state.
  bool claimGitMarkdownOwner();
  // Bound to the shown repository and the selected Markdown file.
  MarkdownImageLoader gitMarkdownImageLoader() const;

  // ---- lock files (app_locks.cpp) -------------------------------------------
  // Looks for the lock files a crashed git left in the shown repository and
  // asks to clear them; says so when there are none.
  void openLockRecovery();
  // Removes them (the confirmation's operation) and reads the status again.
  void clearGitLocks();
};

// Registers what the workbench owns: the commit bar's confirmations and the
// clearing of lock files (workbench_register.cpp). Called once when the
// window's state is built.
void registerWorkbench(WorkbenchPart& part);
// The width of the change queue column from the settings: 300 when unset or
// not positive, else clamped to 220..720.
float queueWidthFromSettings(const config::Settings& s);
// The real path of the repository path rel under root, symbolic links
// followed; an error when it does not exist or lies outside root's real path.
base::Result<std::string> confinedRepoFile(const std::string& root, const std::string& rel);

}  // namespace larkspire::views
