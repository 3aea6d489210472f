#pragma once

// The repository session of a window: the shown repository, its status and
// branches, the events the features subscribe to, and the one entry through
// which a write of the program's own is told. It stands on the framework;
// every feature part reaches both through its session().

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "model/admin.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/conflict.h"
#include "model/diff.h"
#include "model/files.h"
#include "model/history.h"
#include "model/remote.h"
#include "model/repo.h"
#include "model/repo_change.h"
#include "model/snapshot.h"
#include "model/stash.h"
#include "model/status.h"
#include "views/framework/banner_rows.h"
#include "views/framework/framework_part.h"
#include "views/framework/load.h"
#include "views/framework/menu.h"
#include "views/session/repo_events.h"
#include "views/session/repo_memory.h"
#include "views/session/upstream_split.h"
#include "views/session/workbench_tab.h"

namespace larkspire::views {

class HistoryRows;

// The error banner's buttons that are the session's own (addSessionBannerRows); a label shown
// by several rows with different effects has one handle each.
inline constexpr BannerAction kChangesAction{"Changes"};
inline constexpr BannerAction kStashCreateAction{"StashCreate"};
inline constexpr BannerAction kOpenHelpAction{"OpenHelp"};
inline constexpr BannerAction kCopySSHAction{"CopySSH"};
inline constexpr BannerAction kRefreshStatusAction{"RefreshStatus"};
inline constexpr BannerAction kLockRefreshAction{"LockRefresh"};
inline constexpr BannerAction kConflictsAction{"Conflicts"};
inline constexpr BannerAction kCopyIdentityNameAction{"CopyIdentityName"};
inline constexpr BannerAction kCopyIdentityEmailAction{"CopyIdentityEmail"};
inline constexpr BannerAction kUndoCopyResetAction{"UndoCopyReset"};
inline constexpr BannerAction kAbortCopyAction{"AbortCopy"};
inline constexpr BannerAction kTerminalAction{"Terminal"};
inline constexpr BannerAction kCloseAction{"Close"};

// A decoded picture, the widget layer's (views/workbench/image_source.h), and
// the function that makes one from a file's bytes off the main thread.
struct ImageSource;
using ImageDecoder = std::function<std::shared_ptr<const ImageSource>(std::string_view bytes)>;

// The file a conflict view has open, as the view tells it: its path and its
// blocks (null while it has none open) and its drafts by block position.
struct ConflictViewFile {
  std::string path;
  const std::vector<model::ConflictBlock>* blocks = nullptr;
  const std::vector<std::string>* drafts = nullptr;
};

// A block write made in a conflict view's file from outside the view (an AI
// proposal applied): what the write returned, and the blocks and drafts the
// view had when it started.
struct ConflictViewWrite {
  model::ConflictResult result;
  std::vector<model::ConflictBlock> oldBlocks;
  std::vector<std::string> oldDrafts;
};

// A status read's share for a screen that shows the changes (the change
// list, the Files tab's badges), which that screen makes as each read starts
// (SessionPart::addStatusShare): what it works out beside the read, off the
// main thread, and how it shows the result.
class StatusReadShare {
 public:
  virtual ~StatusReadShare() = default;
  // Off the main thread, after the read succeeded.
  virtual void prepare(const base::Context& ctx, const model::Worktree& wt) = 0;
  // On the main thread: the read is fresh and the session took it as the
  // shown status.
  virtual void show() = 0;
  // On the main thread: the read failed, or its repository is no longer
  // shown (shown false).
  virtual void dropped(bool shown) = 0;
};

// What the window knows of its shown repository; the features read it, the
// opening, the status read and the branch load fill it.
struct SessionState {
  std::optional<model::Repo> gitRepo;        // the shown repository
  bool gitOpening = false;                   // its open still runs
  std::optional<model::Worktree> gitStatus;  // the last status read
  bool gitStatusWait = false;                // the first status is still awaited
  bool gitStatusStale = false;               // the last status read failed
  base::Time lastFetchAt;                    // zero when none
  base::Time lastSyncAt;                     // the last fetch, pull or push; zero when none
  base::Time repoOpenedAt;                   // when the shown repository became current
  std::vector<model::Branch> gitBranches;    // local and remote-tracking, as loaded
  bool gitBranchesLoaded = false;            // read for the shown repository
  // When the newest read of gitBranches began; the zero time is never.
  model::RepoChangeClock::time_point gitBranchesReadAt{};
  int64_t gitBranchTotal = 0;   // commits of the selected branch
  int gitBranchSelected = -1;   // in gitBranches; -1 for none
  std::string gitBranchSearch;  // the branch list's filter
  // the create-branch dialog and the branch popover's name field share the name
  std::string gitNewBranch;
  bool branchCreateOpen = false;
  Load<std::vector<model::Branch>> gitBranchesLoad;
  // The remotes and the worktrees of the shown repository, as last loaded: the
  // chrome and many screens read the remotes (sync, push, branches, tags…),
  // the branch and stash panes and the workbench's counts the worktrees.
  std::vector<model::Remote> gitRemotes;
  std::vector<model::WorktreeInfo> gitWorktrees;
  model::BatchJournal pendingBatch;  // an interrupted batch; empty ID when none
  // The AI proposals for a conflicted file: their request runs, or one of
  // them is being applied. Both conflict views hold "Suggest with AI" back.
  bool conflictAIBusy = false;
  bool conflictAIApplying = false;
  // An agent's turn (a commit message draft or an explanation) runs; the
  // draft it made waits here until Use or Discard.
  bool aiBusy = false;
  std::string aiPreview;
  // Moves with every change of aiPreview: the widgets convert it once per
  // change, not at every sync.
  uint64_t aiPreviewRevision = 0;
  // the stashes, the stash list's filter and its tooltips' file counts by ref
  std::vector<model::Stash> gitStashes;
  bool gitStashesLoaded = false;  // read for the shown repository: its count means something
  std::string gitStashSearch;
  std::map<std::string, int64_t> gitStashCounts;
  // The shown repository's commit identity as the settings form loaded it;
  // the commit bar asks for one only once it is loaded.
  bool gitIdentityLoaded = false;
  std::string gitIdentityName;
  std::string gitIdentityEmail;
  // Git LFS in the shown repository, as its health check found it.
  bool lfsUsed = false;
  bool lfsInstalled = true;
  int64_t lfsPending = 0;    // LFS files not pulled
  CancelFunc gitOpenCancel;  // set while the shown repository's open runs
  // Status reads, numbered as they start: a write waits for the read that
  // shows it.
  std::atomic<uint32_t> gitStatusInflight{0};  // 1 while a status read runs
  std::atomic<uint32_t> gitStatusQueued{0};    // 1 when a read was asked for meanwhile
  Load<model::Worktree> gitStatusLoad;         // outdated by a repository switch
  int64_t gitStatusRetryN = 0;                 // retries since the last read that succeeded
  base::Time gitStatusRetryAt;                 // zero when no retry is scheduled
  uint64_t gitStatusReads = 0;                 // status reads started, numbered from 1
  uint64_t gitStatusReadDone = 0;              // the number of the last read that finished
  bool bisectRunRunning = false;               // an automated bisect run goes on
  bool submodulesBusy = false;                 // a submodule command runs
  // The rewords queued for a paused rebase: commit hash → message, applied
  // when the rebase stops there. A commit with one waiting is not split.
  std::map<std::string, std::string> rebaseRewordPending;
  bool gitDiffWrap = false;  // the diffs and the previews wrap their long lines
  // The Files tab's listing and search, which the queue's footer reports.
  bool filesLoading = false;
  bool filesSearchLoading = false;  // a file search runs
  std::string filesQuery;           // the file search text
  std::vector<model::FileMatch> filesMatches;
  // Decodes the pictures of the previews; set by the widget layer, without it
  // no image decodes.
  ImageDecoder imageDecoder;
  // What the window remembers of each repository it has shown, by repoMemoryKey.
  RepoMemory repoMemory;
};

// What the queue card shows of the history list: its length, whether it was
// read for the shown repository, and its search text.
struct HistorySummary {
  size_t length = 0;
  bool loaded = false;
  std::string search;
};

struct SessionPart : FrameworkPart, SessionState {
  SessionPart();

  RepoEvents repoEvents;
  // The history list's summary, as the history feature publishes it; unset
  // without that feature.
  std::function<HistorySummary()> historySummary;
  // Whether the branch menu is open, as the chrome tells it; unset without
  // the chrome.
  std::function<bool()> branchMenuOpen;
  // The editor items of a repository file's menu at a line ("Open in
  // {name}" per detected editor, "System default"), as the editors feature
  // fills them; unset without that feature.
  std::function<std::vector<MenuItem>(const std::string& path, int line)> editorMenu;
  // The file each conflict view has open, as the three-way editor and the
  // block resolver tell it; unset without that view.
  std::function<ConflictViewFile()> threeWayFile;
  std::function<ConflictViewFile()> resolverFile;
  // The write a conflict view takes with AdoptThreeWayWrite or
  // AdoptResolverWrite.
  ConflictViewWrite conflictViewWrite;
  // What other screens read of two features' records, which those features
  // point here: the loaded history, newest first, and the side of the diff
  // the workbench shows for gitSelectedPath. Null without them.
  const HistoryRows* loadedHistory = nullptr;
  const bool* shownDiffStaged = nullptr;
  // The "Open in editor" button of a file, as the editors feature answers
  // (unset without it): its tooltip once the editors are detected, whether a
  // click opens the menu of editorMenu, and else the click's open of the file
  // at a line.
  struct EditorButtonCalls {
    std::function<std::string()> tip;
    std::function<bool()> hasMenu;
    std::function<void(const std::string& path, int line)> open;
  };
  EditorButtonCalls editorButton;

  // A repository is shown and its open has finished.
  bool repoReady() const;

  // The shown repository was written to, by the program (a commit, a fetch,
  // a branch switch…) or, as the watcher reports, by anyone: the status is
  // read again when the change can show there, and every feature hears of
  // the change once. Nothing happens while no repository is shown or one
  // opens.
  void repoWritten(const model::RepoChange& change);
  // What the watcher saw in the shown repository: told as repoWritten, less
  // the kinds whose newest event came before the screens last reloaded that
  // kind (repoToldAt). The program's own write, told as it finished, comes
  // back as nothing; a write by anyone after that still counts.
  void repoChangeSeen(const model::WatchedRepoChange& seen);
  // The main-thread half of the watcher's hook: when id is the shown
  // repository and none is being opened, what the watcher saw is told as
  // repoChangeSeen. True when it was told.
  bool repoChanged(std::string_view id, const model::WatchedRepoChange& seen);
  // A repository became the shown one: the time it did, and no fetch of it
  // yet (the chrome's "fetched … ago" and the automatic fetch read both).
  void noteRepoOpened() {
    repoOpenedAt = base::Time::Now();
    lastFetchAt = {};
    lastSyncAt = {};
  }
  // When repoWritten last had the screens reload each kind of the shown
  // repository; never, for a repository just shown.
  model::RepoChangeTimes repoToldAt{};
  // A write of the shown repository that touches kinds began: what the
  // watcher sees of those kinds until it ends (endWrite, after the write was
  // told) waits, and is then told less what the write's own report reloaded.
  // A fetch from several remotes writes the first one's refs long before it
  // ends; without the wait they would be read once for the watcher and once
  // for the write.
  void beginWrite(const model::RepoChange& kinds);
  void endWrite(const model::RepoChange& kinds);
  // The writes running of each kind (in the order of kRepoChangeKinds), and
  // what the watcher saw of those kinds meanwhile.
  std::array<int, model::kRepoChangeKinds.size()> writesRunning{};
  model::WatchedRepoChange seenDuringWrites;
  // ---- the status read (app_status_read.cpp) --------------------------------
  // Reads the status of the shown repository again without a write to tell:
  // a repository shown, the user's Refresh, a failed operation, a retry. At
  // most one read runs; a request meanwhile is folded into one more. A write
  // is told with repoWritten, which reads the status when it can show there.
  void refreshGit();
  // A read only while the window still waits for its first status.
  void kickGitStatus();
  // Every frame: starts a due retry. Says when to draw again for one that is
  // not due yet.
  std::optional<std::chrono::milliseconds> maybeRetryGitStatus();
  void scheduleGitStatusRetry();
  // The done step of a read of repository id; a late one (overtaken by a
  // repository switch, or of a repository no longer shown) is filed into that
  // repository's memory. share: the screens' share of the read; null asks
  // statusShares for one that prepared nothing.
  void finishGitStatus(const std::string& id, bool late, base::Result<model::Worktree> got,
                       std::shared_ptr<StatusReadShare> share = nullptr);
  // Takes a fresh snapshot as the shown status: the repository's branch and
  // HEAD follow it, and the window no longer waits for one.
  void adoptStatus(model::Worktree wt);
  // Adds a screen's maker of its share, called as each read starts.
  void addStatusShare(std::function<std::shared_ptr<StatusReadShare>()> make) {
    statusShareMakers_.push_back(std::move(make));
  }
  // The shares of a read that starts now, as one (in the order the screens
  // were added); null when no screen shows the changes.
  std::shared_ptr<StatusReadShare> statusShares() const;
  // reportError, then a status read to show what the failed Git operation
  // left behind; none for a refusal before Git ran ("validation"): nothing
  // changed, and the read would clear the refusal's banner before the user
  // saw it.
  void gitOpFailed(const base::Err& err);

  // An operation that may have written change ended, err telling how: a
  // failure may have written part of it, so it is told either way, except
  // for a refusal before Git ran ("validation"), which wrote nothing and
  // whose banner a status read would clear before it was seen.
  void repoWrittenAfter(const base::Err& err, const model::RepoChange& change);
  // The shown repository as the memory keeps it: the session's own fields
  // (its status and banner moved out) and every feature's share.
  RepoRecord captureRepoRecord();
  // Shows a remembered repository again: the session's own fields, then
  // every feature's share.
  void restoreRepoRecord(RepoRecord record);
  // Applies a late result to a remembered repository's record; nothing when
  // the record was forgotten meanwhile.
  void patchSession(std::string_view key, const std::function<void(RepoRecord&)>& change);
  // splitUpstreamName over the window's remotes.
  std::optional<upstreamSplit> splitUpstream(std::string_view name) const;

  // ---- the window on the shown repository (session_window.cpp) -------------
  void showWorkbenchTab(WorkbenchTab tab);
  // The user turned to a repository or to a tab of the workbench: keyboard
  // focus goes to the shown tab's main list once the window shows it (the
  // window clears the flag when it has moved focus).
  bool workFocusDue = false;
  // The workbench tab shown. The session owns it: a screen shows a tab through
  // showWorkbenchTab (its route and its load) or selectWorkbenchTab (the
  // caller loads what it shows itself).
  WorkbenchTab workbenchTab() const { return workbenchTab_; }
  void selectWorkbenchTab(WorkbenchTab tab) { workbenchTab_ = tab; }
  // The last commit made in this window: the commit bar's hint and undo and
  // the history's undo read it. The session keeps it: a commit notes it, an
  // undo forgets it, a push ends its hint.
  const model::Commit& lastCommit() const { return lastCommit_; }
  base::Time lastCommitAt() const { return lastCommitAt_; }  // zero when none
  const std::string& lastCommitRepo() const { return lastCommitRepo_; }
  // Whether the last commit amended the one before it.
  bool lastCommitAmended() const { return lastCommitAmended_; }
  void noteCommit(model::Commit made, std::string repoID, bool amended,
                  base::Time at = base::Time::Now()) {
    lastCommitAmended_ = amended;
    lastCommit_ = std::move(made);
    lastCommitRepo_ = std::move(repoID);
    lastCommitAt_ = at;
  }
  // An undo in repoID forgets the commit when it was made there, or where
  // unknown.
  void forgetLastCommit(const std::string& repoID) {
    if (!lastCommitRepo_.empty() && lastCommitRepo_ != repoID) return;
    lastCommit_ = {};
    lastCommitAt_ = {};
  }
  // A push took the commit: the commit bar's hint and undo end.
  void lastCommitPushed() { lastCommitAt_ = {}; }
  // The multi-file batch that runs ("stage-all", "discard-unstaged",
  // "retry", ...); empty when none. One runs at a time: a screen begins one
  // only while none runs, and ends its own.
  const std::string& batchOp() const { return batchOp_; }
  void beginBatchOp(std::string op) { batchOp_ = std::move(op); }
  void endBatchOp() { batchOp_.clear(); }
  // Loads what a workbench tab lists (nothing for Changes).
  void reloadTabData(WorkbenchTab tab);
  // Asks a request that acts on the shown repository (its loads, push):
  // nothing without one or while one opens. Says whether it was handled.
  template <class R>
  bool askOnShownRepo(const R& request) {
    return repoReady() && requests.ask(request);
  }
  std::string RepoRoot() const;
  void OpenRepoInNewWindow(std::string_view path);
  void NewWindowWithRepository();
  // Makes the snapshots one action of repository repoID left (oldest first)
  // the window's undo target, taken at now. Only while that repository is
  // shown: a late completion never offers an undo in another one. Snapshots
  // without an ID saved nothing and are skipped; one without a RepoID gets
  // repoID. Returns whether a target was set.
  bool setUndoTarget(const std::string& repoID, std::vector<model::Snapshot> snapshots,
                     base::Time now = base::Time::Now());
  // Registers the banner's rows that are the session's own.
  void addSessionBannerRows();

 private:
  WorkbenchTab workbenchTab_ = WorkbenchTab::Files;
  model::Commit lastCommit_;
  base::Time lastCommitAt_;
  bool lastCommitAmended_ = false;
  std::string lastCommitRepo_;  // the repository it was made in
  std::string batchOp_;
  std::vector<std::function<std::shared_ptr<StatusReadShare>()>> statusShareMakers_;
};

// The status failures after which the window keeps waiting and retries:
// "git", "cancelled" and "git_locked".
bool gitStatusRetryable(std::string_view code);

// The session's own registrations: its banner rows, the windows in the
// palette and the reads a shown repository starts (session_window.cpp).
void registerSession(SessionPart& s);
// The trimmed upstream of the current branch, as the last status read it;
// empty for none.
std::string confirmUpstream(const SessionPart& s);

// Facts about the shown repository that several screens test.
// A repository is open: the shown repository has a root.
bool repoOpen(const SessionPart& s);
// It is open and Git answered for it: a Git folder, branch or HEAD is known,
// or it is bare or detached. The branch and sync controls need this.
bool repoLoaded(const SessionPart& s);
// A folder that is not a Git repository is open (its open finished): nothing
// may claim a Git state for it.
bool plainFolderShown(const SessionPart& s);
// path names the shown repository (its id or its root folder), compared as
// the rail compares repository paths.
bool shownRepoIs(const SessionPart& s, std::string_view path);
// The shown repository is bare, as it was opened or as its status says.
bool shownRepoBare(const SessionPart& s);
// Its HEAD is unborn (no commit yet), as its status or else its open says.
bool shownRepoUnborn(const SessionPart& s);
// An operation (merge, rebase, cherry-pick…) is in progress.
bool operationInProgress(const SessionPart& s);
// The fetch address of the remote the web links point at: the remote of the
// current branch's upstream, else "origin", else the first; empty for none.
std::string preferredRemoteFetchURL(const SessionPart& s);
// The current branch as the window's texts name it: the status's branch,
// "main · No commits yet" on an unborn branch, the repository's branch;
// "HEAD " and the first 8 characters of HEAD when detached or without a
// branch but with a HEAD.
std::string branchLabel(const SessionPart& s);
// The name of the operation in progress (merge, rebase, ...); empty when none
// or an unknown one.
std::string operationLabel(const SessionPart& s);
// The split composer may open for hash (blanks and letter case aside): it is
// HEAD with no operation in progress, or the commit a rebase stopped at to
// edit with nothing in conflict and no reword waiting for it. Either needs a
// work tree and the history and rewrite roles.
bool canSplitHead(const SessionPart& s, std::string_view hash);
bool canSplitRebaseHead(const SessionPart& s, std::string_view hash);
inline bool canSplitCommit(const SessionPart& s, std::string_view hash) {
  return canSplitHead(s, hash) || canSplitRebaseHead(s, hash);
}
// A conflict view's "Suggest with AI" may start: the view is not busy and
// has blocks, no proposal request or apply runs, and an AI service is there.
inline bool conflictAISuggestAllowed(const SessionPart& s, bool viewBusy, size_t blocks) {
  return !viewBusy && !s.conflictAIBusy && !s.conflictAIApplying && blocks > 0 && s.services().AI;
}

}  // namespace larkspire::views
