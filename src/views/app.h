#pragma once

// The view state of one main window: every field the screens name, and the
// operations of the screens as methods. Plain C++ without Qt: the widgets of
// a window (WindowView) are built once and synced from this record, and tests
// drive it with a fake Host. Main thread only, apart from the atomic
// counters.
//
// The record is split into one aggregate per feature; a feature's methods
// live in its own app_<feature>.cpp file.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "config/settings.h"
#include "model/ai.h"
#include "model/diagnostics.h"
#include "model/files.h"
#include "model/forge.h"
#include "model/admin.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/mcp.h"
#include "model/notes.h"
#include "model/remote.h"
#include "model/repo.h"
#include "model/snapshot.h"
#include "model/staging.h"
#include "model/stash.h"
#include "model/status.h"
#include "model/sync.h"
#include "service/api/services.h"
#include "views/framework/about.h"
#include "views/framework/avatar_cache.h"
#include "views/workbench/change_rows.h"
#include "views/workbench/diff_find.h"
#include "views/workbench/diff_rows.h"
#include "views/framework/host.h"
#include "views/workbench/image_source.h"
#include "views/framework/list_state.h"
#include "views/framework/lists.h"
#include "views/framework/prompt_channel.h"
#include "views/repos/repo_memory.h"
#include "views/framework/router.h"
#include "views/workbench/staging.h"
#include "views/settings/settings_screen.h"

namespace larkspire::views {

using Services = service::Services;

// Facts about the run handed to the view state when it is made.
struct Meta {
  std::string Version;              // the running program's version text
  bool Crash = false;               // the previous run did not exit cleanly
  bool SkipAutoOpenRecent = false;  // every window but the first of a run
};

// A toast the next frame hands to the toast layer.
struct Toast {
  std::string Message;
  std::string ActionLabel;
  std::function<void()> Action;  // set: an action toast (8 s); else a plain one (4 s)
  std::string Type;              // "success", "error" or empty
};

// The framework's own fields.
struct FrameworkState {
  // wiring
  Host* host = nullptr;  // the window's host; outlives the view state
  Services services;
  Meta meta;
  Router router;
  std::string lastRoute;
  bool routeChanged = false;

  // pane sizes
  float logsWidth = 240;
  float workbenchWidth = 300;
  float repoTabsHeight = 112;
  int workbenchTab = 0;  // 0 Files, 1 Changes, 2 History, 3 Branches, 4 Stashes

  // layout
  bool compactLayout = false;
  bool queueOpen = false;
  bool repoPopoverOpen = false;
  bool branchPopoverOpen = false;

  // settings
  config::Settings settings;
  bool launchAtLogin = false;
  std::string shortcutDraft;
  double mcpPortDraft = 0;
  model::MCPStatus mcpStatus;
  std::string mcpToken;
  bool mcpTokenReveal = false;
  bool mcpBusy = false;
  bool mcpApplyBusy = false;
  bool mcpRotateBusy = false;
  bool settingsOpen = false;
  int settingsTab = 0;

  // background work
  std::atomic<int32_t> busy{0};
  CancelFunc syncCancel;
  std::string syncOp;
  bool cloneBusy = false;
  CancelFunc cloneCancel;
  std::atomic<uint64_t> searchSeq{0};
  std::atomic<uint64_t> logSeq{0};
  std::atomic<uint64_t> diagnosticsSeq{0};  // the newest system information load wins

  // toasts
  std::string toastMsg;
  std::string toastActionLabel;
  std::function<void()> toastAction;
  std::string toastType;
  // The pending toast once a frame took it, numbered: the main window and
  // the settings window each show every number once (see handOverToast).
  Toast handedToast;
  uint64_t handedToastSerial = 0;
  uint64_t mainToastSerial = 0;      // the last number the main window showed
  uint64_t settingsToastSerial = 0;  // the last number the settings window showed

  // error banner
  std::string errorMsg;
  std::string errorCode;
  bool pushRejected = false;
  bool divergedBlock = false;
  bool branchDirtyBlock = false;
  bool noUpstreamBlock = false;
  bool gitBatchBanner = false;
  std::string forgetRecentPath;
  std::string abortCopyCmd;

  // confirmation
  bool confirmOpen = false;
  std::string confirmKind;

  // prompts
  bool permissionOpen = false;
  bool mcpApprovalOpen = false;

  // notes
  std::vector<model::Note> notes;
  std::string notesQuery;
  ListState noteList;
  int selectedNote = -1;
  int64_t selectedID = 0;
  bool creating = false;
  std::string title;
  std::string body;
  bool dirty = false;

  // diagnostics
  model::SystemInfo info;
  bool infoLoaded = false;
  std::vector<model::Backup> backups;
  model::PathCheck pathCheck;
  bool pathBusy = false;
  std::string pathErr;

  // logs
  std::vector<model::LogFile> logs;
  ListState logList;
  int logSelected = -1;
  std::string selectedLog;
  std::vector<std::string> logLines;
  uint64_t logLinesRevision = 0;  // moves on whenever logLines is replaced
  std::string logFilter;

  // command palette and quick open
  bool paletteOpen = false;
  std::string paletteQuery;
  int paletteSelected = 0;
  bool quickOpen = false;

  // workspace page loads, stopped when the window leaves "/workspace"
  CancelFunc workspaceCancel;
  CancelFunc workspaceActivityCancel;
  CancelFunc workspaceCodeCancel;

  // Told the name of each step of a later screen that runs past its guards
  // (see seam); tests watch which commands reach them. Unset in the program.
  std::function<void(std::string_view)> seamProbe;
};

// The working copies of settings the screens edit, and the open repository.
struct WorkbenchState {
  std::optional<model::Repo> gitRepo;  // the shown repository
  bool gitOpening = false;
  std::vector<std::string> openRepoTabs;
  bool repoTabsCollapsed = false;
  bool projRailCollapsed = false;
  int projSelected = -1;
  std::map<std::string, bool> projCollapsed;
  std::map<std::string, std::string> commitDrafts;
  std::map<std::string, CancelFunc> gitOpenCancels;
  int gitImageOpacity = 55;

  std::string gitBinary;
  bool gitCommitSign = false;
  bool gitSigningEnabled = false;
  std::string gitSigningKey;
  std::string gitSigningKeyPath;
  std::string gitSigningFormat;
  std::string gitPullMode;
  int64_t gitDiffContext = 3;
  bool gitDiffSplit = false;
  bool gitDiffWrap = false;
  bool gitDiffIgnoreWS = false;
  bool gitHistoryAll = false;
  bool gitShowUntracked = true;
  bool gitStageAllByDefault = false;
  bool gitStageAll = false;
  int64_t gitAutoFetchMinutes = 0;
  int64_t gitPushLargeFileMB = 10;
  int64_t gitSortMode = 0;
  bool gitTreeMode = false;
  std::string gitExternalEditor;
  bool gitIdentityGlobal = true;
};

// Fields of later screens that the error banner reads to offer its recovery
// actions; those screens set them.
struct BannerInputs {
  bool gitStatusStale = false;   // the last status read failed
  bool gitHistoryStale = false;  // the last history load failed
  bool gitDiffFailed = false;    // the last diff load failed
  std::string gitSelectedPath;   // the path whose diff is shown
  model::Snapshot gitLastSnapshot;
  base::Time gitSnapshotAt;  // when gitLastSnapshot was taken; zero when none
  std::optional<model::BatchOutcome> gitBatchOutcome;
  bool gitBatchOpen = false;  // the batch details dialog
  bool outputOpen = false;    // the Git output dialog
};

// The recovery actions the error banner can offer, one per row of its table
// (a label shown by several rows with different effects has one value each).
enum class BannerAction {
  Pull,
  ForcePush,
  Changes,
  StashCreate,
  SetUpstream,
  GitSettings,
  ChooseOtherFolder,
  OpenHelp,
  ForgetRecent,
  AISettings,
  CopySSH,
  GitOutput,
  RefreshStatus,
  RefreshHistory,
  RefreshDiff,
  Fetch,
  LockClear,
  LockRefresh,
  Conflicts,
  CopyIdentityName,
  CopyIdentityEmail,
  HookRetry,
  HookSkip,
  UndoCopyReset,
  Recovery,
  SigningSettings,
  AISignIn,
  ForgeSettings,
  RevealSnapshot,
  AbortCopy,
  BatchFixLocks,
  BatchDetails,
  Terminal,
  Close,
};

// One button of the error banner: its action and the accessor of its label.
struct BannerButton {
  BannerAction Action;
  std::string (*Label)();
  bool operator==(const BannerButton&) const = default;
};

// The agent permission and automation approval prompts. The flags
// permissionOpen and mcpApprovalOpen are the framework's; the requests, their
// channels and the ones waiting behind the shown one live here. Main thread
// only, apart from the channels.
template <class Req, class T>
struct promptPending {
  Req req;
  std::shared_ptr<OneSlot<T>> wait;
};
using permissionPending = promptPending<model::PermissionRequest, std::string>;
using mcpApprovalPending = promptPending<model::MCPApprovalRequest, bool>;

struct PromptState {
  PromptState() = default;
  // Releases every asker still waiting: rejected, denied.
  ~PromptState();
  PromptState(const PromptState&) = delete;
  PromptState& operator=(const PromptState&) = delete;

  model::PermissionRequest permissionReq;
  std::shared_ptr<OneSlot<std::string>> permissionWait;
  std::vector<permissionPending> permissionQueue;  // oldest first
  model::MCPApprovalRequest mcpApprovalReq;
  std::shared_ptr<OneSlot<bool>> mcpApprovalWait;
  std::vector<mcpApprovalPending> mcpApprovalQueue;  // oldest first

  // The askers' time limits run on this clock; tests put a fake one in.
  PromptClock* promptClock = &systemPromptClock();
  // The thread that made the window: an asker on it would wait on itself.
  std::thread::id mainThread = std::this_thread::get_id();
};

// The subject of the pending confirmation (see views/framework/confirm.h), and the
// inputs of other screens that the confirmation texts read. The latter move
// to their screen's state when that screen lands.
struct ConfirmState {
  std::string confirmDiscard;                    // one path
  std::vector<std::string> confirmDiscardPaths;  // the subjects of a many-item kind
  std::string confirmStash;                      // a stash ref, or a commit ref
  std::string confirmBranch;
  std::string confirmRemote;
  std::string confirmTag;  // a tag, or the remote branch of "delete-branch-and-remote"
  std::string confirmResetHash;
  std::string confirmCommitSubject;
  int64_t confirmConflicts = 0;  // conflicted files "discard-unstaged" leaves out
  std::string confirmWorktree;
  std::string confirmSubmodulePath;
  std::string confirmRererePath;
  model::LFSLock confirmLFSLock;
  int64_t confirmStashHunks = 0;
  int64_t confirmStashFiles = 0;
  std::string confirmStashMessage;
  std::string confirmStashPath;
  std::vector<model::DiffOp> confirmStashOps;
  std::string confirmStashExpected;

  // read by the kinds' texts; owned by later screens
  bool aiScopeReady = false;
  model::AIScope aiScope;
  std::string aiProfileName;
  bool rebaseStartRoot = false;
  std::string rebaseStartBase;
  std::vector<std::string> bulkSyncPending;
  std::string pendingPatchText;
  std::string pendingMailboxPath;
  std::string stashBranchName;
  std::optional<model::Stash> selectedStash;
  std::string forgeCreateSource;
  std::string forgeCreateTarget;
  std::vector<model::GitLock> gitLocks;
  std::optional<model::Snapshot> selectedSnapshot;
  std::string sparseText;
  model::PullRequestDetail forgeDetail;
  int64_t forgeDetailFor = 0;
  std::string forgeReviewEvent;  // "comment", "approve" or "request_changes"
};

// What the title bar, toolbar, status bar and the two popovers read that
// belongs to later screens (status, branches, remotes, recent repositories,
// Git LFS, batch recovery, opening a repository): their screens fill them.
struct ChromeInputs {
  std::optional<model::Worktree> gitStatus;  // the last status read
  bool gitStatusWait = false;                // the first status is still awaited
  base::Time lastFetchAt;                    // zero when none
  std::vector<model::Branch> gitBranches;    // local and remote-tracking, as loaded
  std::vector<model::RecentRepo> gitRecent;  // in stored order
  std::string gitNewBranch;                  // shared with the create-branch dialog
  bool branchCreateOpen = false;
  bool cloneOpen = false;
  bool aiRailOpen = false;
  bool lfsUsed = false;
  bool lfsInstalled = true;
  int64_t lfsPending = 0;                 // LFS files not pulled
  model::BatchJournal pendingBatch;       // an interrupted batch; empty ID when none
  uint64_t gitOpenSeq = 0;                // moves on when a running open is abandoned
  CancelFunc gitOpenCancel;               // set while a repository open runs
  int64_t gitBranchTotal = 0;             // commits of the selected branch
  bool aiBusy = false;                    // an AI request runs
};

// The shown repository's session: the open road, the per-repository memory,
// the commit drafts, the recent list and the checks made once per shown
// repository. Fields of later screens that a switch resets or the memory
// keeps live here until their screen moves them.
struct RepoSessionState {
  // opening and switching
  std::map<std::string, uint64_t> gitOpenRuns;  // path → the token of its running open
  uint64_t gitOpenToken = 0;                     // last token handed out
  std::string commitDraftKey;                    // where the commit box text belongs
  std::string gitCommitMessage;                  // the commit box text
  std::string restoreSelectedPath;  // a change to select again after the next status
  base::Time repoOpenedAt;
  std::map<std::string, repoSessionMemory> repoMemory;

  // status engine and change list
  std::atomic<uint64_t> gitStatusSeq{0};
  std::atomic<uint32_t> gitStatusInflight{0};  // 1 while a status read runs
  std::atomic<uint32_t> gitStatusQueued{0};    // 1 when a read was asked for meanwhile
  std::vector<workbenchRow> gitRows;
  uint64_t gitRowsRevision = 0;  // moves on with every rebuild of gitRows
  ListState gitChangeList;
  int64_t gitStatusRetryN = 0;
  base::Time gitStatusRetryAt;  // zero when no retry is scheduled
  int gitSelected = -1;
  std::string gitSearch;
  std::set<std::string> gitCollapsedDirs;
  std::set<std::string> gitChosen;
  model::Diff gitDiff;
  bool gitDiffStaged = false;
  bool gitDiffLoadAll = false;          // the whole diff, past the truncation limit
  hunkCollapseMap gitCollapsedHunks;    // hunks folded in the diff viewer; empty: none

  // history, branches and stashes (their tabs own them)
  std::atomic<uint64_t> gitHistorySeq{0};
  std::atomic<uint64_t> gitCommitDetailSeq{0};
  std::atomic<uint64_t> gitBranchSeq{0};
  std::atomic<uint64_t> gitStashSeq{0};
  std::atomic<uint64_t> gitMarkdownSeq{0};
  bool gitHistoryReloading = false;
  bool gitHistoryLoadingMore = false;
  bool gitHistoryLoadMoreFailed = false;
  bool gitHistoryHasMore = false;
  bool gitCommitLoading = false;
  std::string gitHistoryPath;
  std::string gitHistoryRef;
  std::string gitHistoryBranch;
  std::string gitHistoryBranchLabel;
  std::string gitHistorySearch;
  model::CommitDetail gitCommitDetail;
  bool gitCommitIgnoreWS = false;
  int gitBranchSelected = -1;
  std::string gitBranchSearch;
  std::map<std::string, int64_t> gitStashCounts;
  std::string gitStashSearch;
  bool filesLoading = false;
  bool filesSearchLoading = false;          // a file search runs
  std::string filesQuery;                   // the file search text
  std::vector<model::FileMatch> filesMatches;

  // the Changes tab: the whole-list batch that runs ("stage-all", ...)
  std::string gitBatchOp;
  // editors detected on the machine (window-wide); empty until detected
  std::vector<model::Editor> editors;
  bool editorsDetecting = false;
  bool editorsDetected = false;

  // recent repositories and onboarding
  bool gitRecentLoaded = false;
  bool onboardingOpen = false;
  bool onboardingClosed = false;

  // once-per-repository checks: the repository each was started for
  std::string lfsRepoID;
  std::string pendingRepoID;
};

// The commit bar and the commit it makes (app_commit.cpp). The options are
// the window's and survive a repository switch; the caches record the
// repository they were asked for and are emptied by a switch.
struct CommitState {
  bool gitCommitBusy = false;  // from the start of "git.commit" to its completion
  bool gitAmend = false;       // cleared by a successful commit
  bool gitSignoff = false;
  model::Commit gitLastCommit;    // the last commit made in this window
  base::Time gitLastCommitAt;     // when it finished; zero when none
  std::string gitLastCommitRepo;  // the repository it was made in
  std::vector<std::string> gitRecentMessages;
  std::string gitRecentMessageRepo;  // the repository they were loaded for; empty: not loaded
  std::string commitTemplateRepo;    // the repository the template was last asked for
  // The repository's Git identity as the settings form loaded it; the bar
  // asks for one only once it is loaded.
  bool gitIdentityLoaded = false;
  std::string gitIdentityName;
  std::string gitIdentityEmail;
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
  std::atomic<uint64_t> gitImageSeq{0};
  bool gitImageOnion = false;  // overlay instead of side by side; per window
  // Set by the widget layer; without it no image decodes.
  ImageDecoder imageDecoder;

  // Markdown preview
  std::string gitMarkdownPath;  // empty: no preview open
  bool gitMarkdownStaged = false;
  model::FilePreview gitMarkdown;
  bool gitMarkdownLoading = false;
  bool gitMarkdownFailed = false;
  uint64_t gitMarkdownRevision = 0;  // moves whenever gitMarkdown is replaced
  std::string gitMarkdownOwner;      // path, NUL, "true"/"false": whose view state is kept
  std::shared_ptr<MarkdownImageCache> gitMarkdownImages = std::make_shared<MarkdownImageCache>();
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
// thread only, apart from gitSeq.
struct DiffViewState {
  std::atomic<uint64_t> gitSeq{0};  // moves on with every load; a done step of another is stale
  bool gitDiffLoading = false;
  std::vector<diffRow> gitDiffRows;  // the unified rows of gitDiff under the collapse set
  uint64_t gitDiffRowsRevision = 0;  // moves on with every change of gitDiffRows
  uint64_t gitCollapsedHunksSeq = 0;  // moves on with every collapse toggle
  int gitDiffSelected = -1;           // the cursor row; -1 for none
  std::set<int> gitDiffChosen;        // rows chosen for staging, discarding and stashing
  // The shown diff was loaded with whitespace changes ignored: its hunks and
  // lines are not the ones a patch of the file is cut from.
  bool gitDiffShownIgnoreWS = false;
  // Path, NUL and side of a file whose hunk or line change was refused as
  // stale: the reload it gets keeps the banner that says so.
  std::string gitDiffStaleFile;

  // find bar
  bool gitDiffFindOpen = false;
  std::string gitDiffFindQuery;  // as typed
  int gitDiffFindAt = 0;         // the current match in gitDiffFindRows
  std::optional<std::vector<int>> gitDiffFindRows;  // none: not computed
  bool gitDiffFindReveal = false;  // scroll the current match into view at the next draw
  diffFindCacheKey gitDiffFindCache;
};

// The Git tab of the settings window (app_git_settings.cpp): the identity and
// signing forms of the shown repository and the executable test. The working
// Git values the tab edits live in WorkbenchState, shared with the workbench.
struct GitSettingsState {
  // commit identity of the shown repository (its texts and loaded flag are
  // CommitState's, which the commit bar reads)
  bool gitIdentityBusy = false;
  bool gitIdentitySaveBusy = false;
  uint64_t gitIdentityLoads = 0;  // numbers the loads; only the newest one lands

  // executable test
  bool gitBinaryTesting = false;
  std::string gitBinaryProbe;  // the result line of the last test
  bool gitBinaryProbeOK = false;

  // signing configuration of the shown repository
  bool gitSigningGlobal = false;
  bool gitSigningBusy = false;
  bool gitSigningSaveBusy = false;
  bool gitSigningLoaded = false;
  std::string gitSigningError;  // the signing group's inline error line
  uint64_t gitSigningLoads = 0;  // numbers the loads; only the newest one lands

  // A wake for the next automatic fetch is pending (the synchronisation
  // screen arms it; the tab re-arms it when the interval changes).
  bool autoFetchWakeArmed = false;
};

struct App : FrameworkState, WorkbenchState, ListsState, BannerInputs, PromptState, ChromeInputs,
             ConfirmState, RepoSessionState, DiffViewState, DiffPreviewState, CommitState,
             GitSettingsState {
  App() = default;
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Expires with the App: work posted to the main thread from other threads
  // (the repository-change hook) checks it before touching the record.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // ---- background work (app_background.cpp) --------------------------------
  // Runs work through the host; counts a task whose name is not quiet in
  // busy; keeps the cancel function of a clone and of a synchronisation.
  CancelFunc background(std::string name, WorkFunc work, DoneFunc done = {});
  // Cancels the running fetch, pull or push and says so in a toast.
  void cancelSync();

  // ---- window and navigation commands (app_commands.cpp) -------------------
  void Navigate(std::string_view route);
  void showWorkbenchTab(int tab);
  // Loads what a workbench tab lists (nothing for Changes).
  void reloadTabData(int tab);
  void Preferences();
  void SettingsClosed();
  void OpenLogs();
  void ShowToast(std::string_view message);
  void ShowError(std::string_view message);
  std::string RepoRoot() const;
  bool WindowHostAvailable() const;
  void NewWindow();
  void OpenRepoInNewWindow(std::string_view path);
  void NewWindowWithRepository();
  void ExportNotes();
  void ExportDiagnostics();
  void CheckUpdates();

  // ---- settings (app.cpp, app_settings.cpp) ---------------------------------
  // Copies a settings snapshot into the window and the form fields made from
  // it.
  void applySettingsState(const config::Settings& s);

  // The settings window: Escape and the window's own close. Nothing while a
  // confirmation is open.
  void leaveSettings();
  void selectSettingsTab(int tab);
  // The language select: "follow the system" (the empty value), then the
  // host's languages by their own names.
  SettingsChoices languageOptions() const;
  // The label of a language value; the system choice's for one not listed.
  std::string languageLabel(std::string_view value) const;

  // General and Keyboard: the login item first, stored only when it took;
  // the shortcut stored first, then registered (a refusal is a toast).
  void setOpenAtLogin(bool on);
  void setGlobalShortcutEnabled(bool on);
  // Stores shortcutDraft as the shortcut, switched on, and registers it.
  void submitShortcut();
  // Appearance; the theme is applied to the program at once.
  void setTheme(std::string value);
  void setAccent(std::string value);
  void setDensity(std::string value);
  void setMotion(std::string value);
  // Updates: the updater first, then the stored flag.
  void setAutoCheckUpdates(bool on);
  void setAutoDownloadUpdates(bool on);
  // Logging, applied to the running logger once stored.
  void setLogLevel(std::string value);
  void setLogMaxSizeMB(int64_t megabytes);
  void setLogMaxFiles(int64_t files);
  void openLogFolder();
  void openDataFolder();
  // The Data section's danger zone: each asks its confirmation.
  void askClearNotes();
  void askResetSettings();

  // ---- Git settings tab (app_git_settings.cpp) ------------------------------
  // The identity and the signing configuration of the shown repository, for
  // the form; only the newest load of each lands, and only while its
  // repository is still shown.
  void loadGitIdentity();
  void loadGitSigning();
  // Writes the form's identity (trimmed) to the repository's configuration,
  // or to the user's with gitIdentityGlobal.
  void saveGitIdentity();
  bool gitIdentitySaveEnabled() const;
  // Writes the form's signing configuration; signing without a key is
  // refused before Git is asked.
  void saveGitSigning();
  bool gitSigningSaveEnabled() const;
  // Probes gitBinary (blank: search); a found executable is stored.
  void testGitBinary();
  // Stores the working Git values and the executable path.
  void saveGitSettings();
  // Stores the working Git values the workbench and the tab share.
  void persistGitRuntimeSettings();
  // The rows that store at once: each sets its working value, then persists.
  void chooseGitPullMode(std::string_view label);
  void setGitShowUntracked(bool on);
  void setGitStageAllByDefault(bool on);
  void setGitAutoFetchMinutes(double minutes);
  void setGitPushLargeFileMB(double megabytes);
  void chooseDefaultDiffLayout(std::string_view label);
  void setGitDiffContext(double lines);
  // The signing form: nothing is stored until it is saved.
  void chooseGitSigningFormat(std::string_view label);
  void setGitSigningKeyPath(std::string key);
  // The first remote as the Remote row shows it; empty without remotes.
  std::string gitRemoteSummary() const;
  // Empties the identity and signing forms of the repository left behind.
  void resetGitConfigForms();

  // ---- errors (app_errors.cpp) ---------------------------------------------
  // Shows err in the error banner; nothing for no error.
  void reportError(const base::Err& err);
  // Empties the banner and its sticky variants.
  void clearError();
  // reportError, then a status refresh to show what the failed Git operation
  // left behind.
  void gitOpFailed(const base::Err& err);
  // Whether the banner must survive a successful status read.
  bool keepsErrorBanner() const;
  // Clear the banner and open the settings window on its Git or AI tab.
  void openGitSettings();
  void openAISettings();
  // The banner's buttons for the recorded code and flags, in display order.
  std::vector<BannerButton> errorBannerButtons() const;
  // What a banner button does when pressed.
  void pressBannerAction(BannerAction action);

  // ---- repositories: open and switch (app_repos.cpp) ------------------------
  // Opens or switches to the repository at path (blanks around it ignored):
  // from the memory when it can, else afresh under a provisional identity.
  void openRepo(std::string path);
  // The folder dialog; a chosen folder is opened.
  void openRepoDialog();
  void OpenRepository() { openRepoDialog(); }
  void OpenRecent(std::string path) { openRepo(std::move(path)); }
  // A path the system asks the program to open: a folder opens itself, a file
  // its folder.
  void OpenFile(std::string path);
  void OpenClone();
  // Closes the shown repository in this window (no overlays, memory or tabs).
  void resetRepoSession();
  // Files the commit box text under commitDraftKey.
  void saveCommitDraft();
  // Files the commit box text under its key, then shows path's draft.
  void swapCommitDraft(const std::string& path);
  void adoptRepoIdentity(const std::string& path);
  void startGitOpen(const std::string& path, const std::string& previousRoot);
  void finishGitOpen(const std::string& path, uint64_t token, const std::string& previousRoot,
                     const base::Err& err, const model::Repo& repo);
  void applyOpenedRepo(const model::Repo& repo);
  // Stops the running open of path, if any.
  void cancelGitOpen(const std::string& path);
  // Empties everything that belongs to one repository's workbench.
  void resetRepoContents();
  // Closes every dialog and panel that works on one repository.
  void closeRepoOverlays();

  // ---- repositories: per-repository memory (app_repo_memory.cpp) ------------
  repoSessionMemory captureRepoWorkspace();
  void applyRepoWorkspace(repoSessionMemory record);
  // Shows a remembered repository; false when there is nothing usable.
  bool showCachedRepo(const std::string& path);
  // Applies a late result to a remembered repository's record.
  void patchSession(std::string_view key, const std::function<void(repoSessionMemory&)>& change);
  // Forgets every record whose key is not in keep, stopping its open.
  void forgetRepoSessionsNotIn(const std::vector<std::string>& keep);
  // Forgets one record and stops its open.
  void forgetRepoSession(const std::string& key);

  // ---- repositories: tabs (app_repo_tabs.cpp) --------------------------------
  void rememberRepoTab(std::string root);
  void removeRepoTab(const std::string& root);
  void persistRepoTabs();
  void closeRepoTab(const std::string& path);
  void closeOtherRepoTabs(const std::string& path);
  void closeRepoTabsToRight(const std::string& path);
  void cycleRepoTab(int step);
  void setRepoTabsHeight(bool persist, float height);
  void setRepoTabsCollapsed(bool collapsed);

  // ---- repositories: recent list and onboarding (app_recent.cpp) -----------
  // The first window's start: keeps the list and opens its newest entry when
  // nothing is shown.
  void RestoreRecent(std::vector<model::RecentRepo> list);
  // Loads the recent repositories, opening the most recent one when autoOpen.
  void reloadRecent(bool autoOpen);
  std::vector<model::RecentRepo> RecentRepos() const { return gitRecent; }
  void forgetRecent(std::string_view path);
  void ClearRecentRepos();
  void MaybeShowOnboarding();
  void dismissOnboarding(bool openFolder);
  // The onboarding's "New Repository…" and "Clone…" buttons.
  void onboardingNewRepository();
  void onboardingClone();

  // ---- repositories: once-per-repository checks (app_repo_checks.cpp) -------
  void ensureLFSHealth();
  void ensurePendingBatch();
  void pullLFS();
  void acknowledgePendingBatch();

  // ---- status refresh engine (app_status.cpp) -------------------------------
  // Asks for a status read of the shown repository; folded into the running
  // one's follow-up when a read runs.
  void refreshGit();
  // A read only while the window still waits for its first status.
  void kickGitStatus();
  // Every frame: starts a due retry. Says when to draw again for one that is
  // not due yet.
  std::optional<std::chrono::milliseconds> maybeRetryGitStatus();
  void scheduleGitStatusRetry();
  void finishGitStatus(const std::string& id, uint64_t seq, const base::Err& err,
                       model::Worktree& wt);
  // Makes a fresh snapshot current and keeps the selected change.
  void applyWorktree(model::Worktree wt);
  // The second pass: line counts, binary and LFS marks, times.
  void scheduleChangeStats();
  void restoreSelectedChange();

  // ---- change list (app_changes.cpp) ------------------------------------------
  void syncGitRows();
  void selectGitRow(int index);
  void selectFirstGitRow();
  // Selects path again after a rebuild (its side first) without loading.
  void reselectGitPath(const std::string& path, bool staged);
  void setGitSortMode(int mode);
  void setGitTreeMode(bool on);

  // ---- Changes tab (changes_pane.cpp) -----------------------------------------
  // The search field: rebuilds the rows and selects the first match.
  void setGitSearch(std::string text);
  // The user moved the list's selection to a row; closes the narrow drawer.
  void chooseGitRow(int index);
  void setGitChosen(std::set<std::string> keys);
  void copyGitPath(const std::string& path);
  void revealGitPath(const std::string& path);
  // Opens a repository path (made absolute) in the preferred editor.
  void openGitPathExternal(const std::string& path);
  void openPathExternal(const std::string& path);
  // With an editor and the editors service in that editor, else with the
  // system's default application (a failure goes to the banner).
  void openPathInEditor(std::string path, std::optional<std::string> editor);
  // Detects the installed editors once, in the background.
  void detectEditors();

  // Operations of later screens the Changes tab calls (app_workbench.cpp).
  void discardSelectedChanges();
  void requestDiscard(const std::string& path);
  void requestDiscardUnstaged();
  void createStashPath(const std::string& path);
  void showFileHistory(const std::string& path);
  void openConflictBlocks(const std::string& path);
  void openThreeWay(const std::string& path);
  void resolveConflictPath(const std::string& path, const std::string& side);
  void openBlameRev(const std::string& path, const std::string& rev);
  void openWorktrees();
  void openRewrites();
  void openBranchReview();
  void openRerere();
  void selectAdjacentConflict(int step);
  void saveWorktreeDiff();
  void stashSelectedHunks();
  void aiExplain();
  void requestAICommit();
  void toggleCollapsedDir(const std::string& key);
  void persistChangesLayout();
  // Rebuilds the rows keeping the selected change.
  void relayoutChanges();

  // ---- workbench layout (app_layout.cpp) --------------------------------------
  // The queue column's width for a chosen width in a window this wide: the
  // clamps, the room the viewer (and an inline AI rail) keeps, 260 at most
  // below a working width of 1024.
  float queueWidthIn(float chosen, float windowWidth) const;
  float displayedQueueWidth(float windowWidth) const;
  // Sets the chosen width as shown in this window; saves it when asked.
  void setQueueWidth(bool save, float width, float windowWidth);
  // The tab strip: a tab shown afresh loads its data.
  void setWorkbenchTab(int tab);
  // The Changes tab's untracked chip: flips, saves and rebuilds the rows.
  void toggleShowUntracked();

  // ---- frame-step checks and shortcuts' targets of later screens -----------
  // (app_workbench.cpp; the workbench screens fill them in)
  // The main-thread half of the repository-change hook: refreshGit when id is
  // the shown repository and none is being opened. True when it refreshed.
  bool repoChanged(std::string_view id);
  // A repository is shown and none is being opened: the guard of the loads
  // and of push.
  bool repoReady() const;
  void reloadFilesRoot();
  void reloadHistory();
  void reloadBranches();
  void reloadStashes();
  // A push of the current branch with every option off.
  void runPush();
  void maybeAutoFetch();
  // Plans the next automatic fetch from gitAutoFetchMinutes when no wake is
  // armed.
  void armAutoFetchWake();
  // Operations the error banner's actions start (filled in by their screens).
  void syncPull();
  // Asks the confirmation "force-push" when a repository is open.
  void requestForcePush();
  // Fetches remote; the empty name is the default remote.
  void syncFetchRemote(std::string_view remote);
  // Loads the Git command log into the Git output dialog.
  void loadOutput();

  // ---- diff viewer: loading and rows (app_diff.cpp) ---------------------------
  // Loads the selected file's diff in the background; a result overtaken by a
  // later load is dropped whole. Nothing without a repository or a file.
  void loadGitDiff();
  // The done step of the load numbered seq.
  void finishGitDiff(uint64_t seq, const model::DiffRequest& req, const base::Err& err,
                     model::Diff& diff);
  // "Load all": the whole diff, past the truncation limit.
  void loadFullDiff();
  // A staging-type operation's git_stale error: reports it and loads the
  // diff afresh, truncated again. False, and nothing done, for any other.
  bool handleStaleDiff(const base::Err& err);
  void toggleHunkCollapsed(int hunk);
  // Replaces the unified rows and moves their revision.
  void setGitDiffRows(std::vector<diffRow> rows);
  // Copies the loaded diff as patch text; nothing for a binary or empty one.
  void copySelectedDiff();
  // The body's cursor row and its chosen rows (two or more, else none).
  void chooseDiffRows(int cursor, std::set<int> chosen);
  // Copies the text of the chosen rows, else of the cursor row.
  void copyDiffSelection();
  // Discard the chosen rows or the cursor row's hunk or line: empty until
  // discarding lands (its keys are gated).
  void discardDiffSelection();
  // The header's view options, saved to the settings: the layout and wrap
  // redraw, ignoring whitespace reloads the diff.
  void setGitDiffSplit(bool split);
  void toggleGitDiffWrap();
  void toggleGitDiffIgnoreWS();

  // ---- diff viewer: find bar (app_diff_find.cpp) ------------------------------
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
  // Keeps a batch's outcome and announces it: a toast with "Details", and
  // with failures also the error banner. Nothing for a batch that touched no
  // path.
  void reportBatch(model::BatchOutcome outcome);

  // ---- recovery (app_recovery.cpp; the recovery screens fill them in) ------
  void openLockRecovery();
  void openRecovery();
  void prepareBatchRetry();
  // Restores gitLastSnapshot (the commit bar's recovery hint).
  void restoreLastSnapshot();
  // Forgets the last snapshot once it was taken more than 60 s before now.
  void restoreSnapshotNotice(const base::Time& now);

  // ---- commit and commit bar (app_commit.cpp) --------------------------------
  // The checks before a commit (a repository ready and not bare, no
  // operation in progress, a message, something to commit), then the commit
  // or, when Git LFS files would be committed, the "commit-lfs" confirmation.
  // A refusal sets only the banner's text.
  void commit();
  // The commit without skipping hooks: the way of commit and "commit-lfs".
  void commitConfirmed();
  // Starts "git.commit" with the trimmed message and the options as they
  // are now; nothing while one runs.
  void commitWithOptions(bool noVerify);
  // The done step of "git.commit" started in repoID for the draft under
  // draftKey. The committed message's draft goes; the commit box is emptied
  // only while it still holds that draft.
  void finishCommit(const std::string& repoID, const std::string& draftKey, const base::Err& err,
                    const model::Commit& made);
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

  // ---- palette and quick open (app_palette.cpp) -----------------------------
  void openPalette();
  void openQuickOpen();

  // ---- AI form (app_ai.cpp) -------------------------------------------------
  void applyAISettings(const config::AISettings& ai);

  // ---- data pages (app_diagnostics.cpp, app_notes.cpp) ------------ --------
  // System information and the backups; the newest load wins.
  void reloadDiagnostics();
  // Asks where, then writes every note as one JSON file.
  void exportNotes();
  // Writes the diagnostics archive, copies its path and reveals it.
  void exportDiagnostics();
  void backupNow();
  // Compares the search path with the login shell's; one check at a time.
  void checkGUIPath();
  // The missing search-path entries, one per line, to the clipboard.
  void copyMissingPath();
  // Lists the notes matching query; the newest load wins.
  void reloadNotes(std::string query);
  // Keeps the selected note (else the first) and fills the draft from it
  // unless the draft has unsaved edits.
  void syncSelection();

  // ---- Logs and About pages (app_logs.cpp) ------------------------------------
  // Loads the list of log files, keeps the chosen file while it exists (else
  // chooses the newest) and loads its tail.
  void reloadLogs();
  // Shows the file at once and loads its last lines; a load overtaken by a
  // later one is dropped.
  void loadTail(const std::string& name);
  // The file list's selection moved to index: loads that file's tail.
  void chooseLog(int index);
  // The loaded lines that contain the filter, ignoring case.
  std::vector<std::string> filteredLogLines() const;
  // Copies the filtered lines as loaded, joined by line feeds.
  void copyLogLines();
  // The file list's width beside the viewer, kept between 160 and 480.
  void setLogsWidth(float width);
  void openAboutLink(AboutLink link);

  // ---- clipboard and avatars (app_clipboard.cpp) ---------------------------
  // Each copy confirms itself with the "Copied" toast; nothing without a host.
  void copyToClipboard(std::string_view text);
  // Empty bytes copy nothing.
  void copyImageToClipboard(std::string_view png);
  // What the file browser's preview pane shows; filled in with the browser.
  void copyFilesPreview();
  // The avatar of a project name, drawn once per window and name (the exact
  // name is the key: case and blanks make separate entries).
  const AvatarItem& projectAvatarSprite(std::string_view name);
  // Created on first use; lives as long as the window.
  std::unique_ptr<AvatarCache> avatars;

  // ---- prompts (app_prompts.cpp) --------------------------------------------
  // Asker's thread: shows the agent's permission request and waits for the
  // chosen option's ID (empty: rejected or dismissed) for at most 300 s. An
  // error (time-out, asked on the main thread, which would wait on itself)
  // is a rejection.
  base::Result<std::string> AskPermission(std::string title, std::string kind,
                                          std::vector<std::string> locations,
                                          std::vector<model::PermissionOption> options);
  // Asker's thread: shows an automation approval and waits for the answer for
  // at most 120 s. An error (time-out, asked on the main thread) is a denial.
  base::Result<bool> AskMCPApproval(std::string id, std::string action, std::string repoID,
                                    std::string path, std::string remote, std::string summary);
  // Main thread: answer the shown request and show the oldest waiting one.
  void answerPermission(const std::string& optionID);
  void answerMCPApproval(bool approved);
  // Main thread, each frame: a prompt closed by other means than an answer
  // answers rejected or denied.
  void settlePrompts();

  // ---- confirmations (app_confirm.cpp) ------------------------------------
  // Asks for a confirmation: the subject fields must be set first.
  void requestConfirm(std::string_view kind);
  // Cancel, the backdrop and Escape: closes without running the operation.
  void confirmCancel();
  // The action button: closes first, then runs the operation (which may open
  // the next confirmation). Does nothing while the action is disabled.
  void confirmAccept();
  // Empties the kind and the subject fields once the dialog has closed;
  // nothing while a confirmation is pending.
  void settleConfirm();

  // ---- confirmed operations of later screens -------------------------------
  // (empty bodies in the file of their feature until that screen lands)
  void discardFiles(std::vector<std::string> paths);
  void discardUnstagedChanges(std::vector<std::string> paths);
  void runCleanUntracked();
  void deleteFiles(std::vector<std::string> paths);
  void undoLastCommit();
  void runPush(const model::SyncRequest& request);
  void checkoutDetached(std::string hash);
  void runStartBisect(std::string hash);
  void runInteractiveRebase();
  void squashCommits(std::vector<std::string> hashes);
  void resetSoftTo(std::string hash);
  void resetMixedTo(std::string hash);
  void resetHardTo(std::string hash);
  void deleteBranch(std::string name);
  void deleteBranches(std::vector<std::string> names);
  void deleteMergedBranches();
  void deleteRemoteBranch(std::string remote, std::string branch);
  void deleteRemoteBranches(std::vector<std::string> refs);
  void deleteBranchAndRemote(std::string branch, std::string remote, std::string remoteBranch);
  void pruneRemoteNamed(std::string remote);
  void dropStash(std::string ref);
  void dropStashes(std::vector<std::string> refs);
  void createStashBranch();
  void runStashSelection();
  void restoreStashFile();
  void restoreStashFiles(std::string ref, std::vector<std::string> paths);
  void runRestoreStashHunks();
  void restoreCommitFile();
  void purgeSnapshots();
  void restoreSnapshot();
  void deleteSnapshot();
  void clearGitLocks();
  void retryBatchFailed();
  void abortOperation();
  void runSparseApply();
  void forgetRerere(std::string path);
  void deleteTag(std::string name);
  void deleteTags(std::vector<std::string> names);
  void deleteRemoteTag(std::string remote, std::string tag);
  void deleteRemote(std::string name);
  void removeWorktree(std::string path);
  void removeWorktrees(std::vector<std::string> paths);
  void removeSubmodule();
  void unlockLFSLock(model::LFSLock lock, bool force);
  void runRepoGC();
  void runSparseDisable();
  void runApplyMailbox();
  void runApplyClipboardPatch();
  void runWorkspaceBulk(std::string op, std::vector<std::string> repos);
  void generateAISuggestion();
  void aiExplainConfirmed();
  void deleteAIProfile();
  void submitCreatePullRequest();
  void submitMergePullRequest();
  void submitPullRequestReview();
  void clearNotes();
  void resetSettings();
  // The label of the current branch in the workbench's texts.
  std::string branchLabel() const;
  // The name of the operation in progress (merge, rebase, ...); empty when
  // none or an unknown one.
  std::string operationLabel() const;

  // ---- window chrome (app_chrome.cpp) --------------------------------------
  // Saves the settings changed by change; on success copies them into the
  // window and runs after with them, on failure reports the error with the
  // "could not save" toast. Redraws either way; nothing without a settings
  // service.
  void updateSettings(const std::function<base::Err(config::Settings&)>& change,
                      const std::function<void(const config::Settings&)>& after = {});
  // Closes the shown repository, abandoning an open still running.
  void closeRepo();
  // Saves the language (empty: follow the system), then shows it.
  void setLanguage(std::string tag);
  // Switches to the next language of the host's list, wrapping around.
  void toggleLocale();
  // The repository button: expands a collapsed projects rail, else toggles
  // the repository popover.
  void revealRepoSwitcher();
  // The branch button: toggles the branch popover, loading the branches when
  // it opens without any.
  void toggleBranchPopover();
  // The compact layout's list button: toggles the change queue drawer.
  void toggleQueue();

  // Commands of later screens the chrome calls (empty bodies in the file of
  // their feature until that screen lands).
  void switchBranch(std::string name);
  void createBranch();
  void openPullFrom();
  void openPushAs();
  void toggleAIRail();

  // Called by the empty body of a later screen's step once its guards passed.
  void seam(std::string_view name) const {
    if (seamProbe) seamProbe(name);
  }

  // ---- image diff and Markdown preview (app_image.cpp) ----------------------
  // Empties both images and their bytes and the image flags; a running image
  // load is then late.
  void clearGitImage();
  // Loads both sides of an image whose diff is binary; seq is the diff
  // load's gitSeq.
  void loadGitImage(std::string repoID, std::string path, bool staged, uint64_t seq);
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
  // Opens a link of the preview: only http and https, through the host.
  void openMarkdownLink(std::string_view url);

  // ---- redraw --------------------------------------------------------------
  void refresh() {
    if (host) host->Refresh();
  }
};

// The width of the change queue column from the settings: 300 when unset or
// not positive, else clamped to 220..720.
float queueWidthFromSettings(const config::Settings& s);
// The projects rail's width: 0 without a projects service, 52 collapsed,
// 220 expanded.
float repoRailWidth(const App& app);
// The height of the repository tab strip: 112 when not positive, else
// clamped to 40..302.
float repoTabsHeightFromSettings(const config::Settings& s);
// The height the tab list may take for a requested height and tab count:
// at least 40, at most the rows' own height (36 each, gaps of 2, 302 at most).
float repoTabsHeightRule(float requested, size_t tabs);
// The text of a repository tab: the path's last element, or the whole path
// when that is empty, "." or "/".
std::string repoTabLabel(std::string_view path);
// The most tabs a window keeps.
inline constexpr size_t kMaxRepoTabs = 8;

// Facts about the shown repository that several screens test (chrome.cpp).
// A repository is open: the shown repository has a root.
bool repoOpen(const App& app);
// It is open and Git answered for it: a Git folder, branch or HEAD is known,
// or it is bare or detached. The branch and sync controls need this.
bool repoLoaded(const App& app);
// The toolbar shows the repository and sync controls on "/workbench" and
// "/home" (and the paths below them).
bool toolbarShowsRepoChrome(const App& app);
// The branch button's label: the status's branch, "main · No commits yet"
// on an unborn branch, the repository's branch; "HEAD " and the first 8
// characters of HEAD when detached or without a branch but with a HEAD.
std::string branchPillLabel(const App& app);

// The banner text of an error; empty for no error.
std::string errorText(const base::Err& err);

// The pull strategy's label of a stored mode ("merge" for any other), and the
// mode of a label in the shown language.
std::string pullModeLabel(std::string_view mode);
std::string pullModeValue(std::string_view label);
// The signing format's label: SSH for exactly "ssh", else OpenPGP.
std::string signingFormatLabel(std::string_view format);

// The heading of an approval: the action's readable name, else the action.
std::string mcpActionLabel(std::string_view action);
// Our own label of a permission option's kind ("allow_once" and the others);
// empty for a kind we do not know.
std::string permissionKindLabel(std::string_view kind);

// How long askers wait.
inline constexpr std::chrono::seconds kPermissionTimeout{300};
inline constexpr std::chrono::seconds kMCPApprovalTimeout{120};

// The note of the "ai-commit" confirmation: what of the changes the scope
// leaves out or cuts (app_ai.cpp).
std::string aiScopeNote(const model::AIScope& scope);

// The note listing lock files under the lock confirmations (app_workbench.cpp).
std::string lockNote(const std::vector<model::GitLock>& locks);
// A snapshot's label as the user reads it (app_workbench.cpp).
std::string recoverySnapshotLabel(const model::Snapshot& snapshot);
// The label of a review action; empty for an unknown one (app_forge.cpp).
std::string reviewEventLabel(std::string_view event);
// The sparse-checkout patterns of a text: lines trimmed, empty lines and
// repeats dropped, in first-seen order.
std::vector<std::string> splitSparsePatterns(std::string_view text);

// The status failures after which the window keeps waiting and retries:
// "git", "cancelled" and "git_locked".
bool gitStatusRetryable(std::string_view code);

// Whether a task name is one of the quiet reads (not busy, no redraw at start)
// or a synchronisation (fetch, pull, push). Exact, case-sensitive matches.
bool isQuietTask(std::string_view name);
bool isSyncTask(std::string_view name);

// Whether a path names an image: the extension of its last segment, in
// lower case, is .png, .jpg, .jpeg, .gif, .bmp, .svg or .webp.
bool isImagePath(std::string_view path);
// Whether a path names a Markdown file (.md, .markdown).
bool isMarkdownPath(std::string_view path);
// The repository path of an image reference of the Markdown file at
// markdownPath: trimmed, joined to the file's folder and cleaned. Nothing for
// an empty reference, one with a scheme (any ":"), an absolute one, or one
// that leaves the repository.
std::optional<std::string> markdownImagePath(std::string_view markdownPath, std::string_view ref);
// The real path of the repository path rel under root, symbolic links
// followed; an error when it does not exist or lies outside root's real path.
base::Result<std::string> confinedRepoFile(const std::string& root, const std::string& rel);
// Whether a link of a preview may open: an http or https URL with a host.
bool markdownLinkAllowed(std::string_view url);

// Builds the view state of one window; main thread, before its first frame.
std::unique_ptr<App> New(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                         Services services);

}  // namespace larkspire::views
