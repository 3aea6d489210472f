#pragma once

// The framework of a window's view state: its wiring, background work,
// errors and the banner, toasts, prompts, confirmations and the router. It
// stands below the session and the features, which reach it through their
// session().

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
#include <typeindex>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "config/settings.h"
#include "model/admin.h"
#include "model/ai.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/diagnostics.h"
#include "model/files.h"
#include "model/forge.h"
#include "model/mcp.h"
#include "model/notes.h"
#include "model/projects.h"
#include "model/remote.h"
#include "model/repo.h"
#include "model/snapshot.h"
#include "model/staging.h"
#include "model/stash.h"
#include "model/status.h"
#include "model/sync.h"
#include "service/api/services.h"
#include "views/framework/avatar_cache.h"
#include "views/framework/banner_rows.h"
#include "views/framework/banner_state.h"
#include "views/framework/confirm.h"
#include "views/framework/dialogs.h"
#include "views/framework/events.h"
#include "views/framework/host.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/framework/palette.h"
#include "views/framework/prompt_channel.h"
#include "views/framework/requests.h"
#include "views/framework/router.h"

namespace larkspire::views {

using Services = service::Services;

// Facts about the run handed to the view state when it is made.
struct Meta {
  std::string Version;              // the running program's version text
  bool Crash = false;               // the previous run did not exit cleanly
  bool SkipAutoOpenRecent = false;  // every window but the first of a run
};

struct FrameworkPart;

// The two windows that show a window's toasts.
enum class ToastWindow { Main, Settings };

// A toast the next frame hands to the toast layer.
struct Toast {
  std::string Message;
  std::string ActionLabel;
  std::function<void()> Action;  // set: an action toast (8 s); else a plain one (4 s)
  std::string Type;              // "success", "error" or empty
};

// The framework's own fields: the window's wiring, background work,
// toasts, the error banner, confirmations, prompts and the command palette.
struct FrameworkState {
  // wiring, set once when the view state is made (FrameworkPart::wire)
  Host* host() const { return host_; }  // the window's host; outlives the view state
  const Services& services() const { return services_; }
  const Meta& meta() const { return meta_; }
  // The program's system facts, once the settings window read them
  // (FrameworkPart::keepSystemInfo).
  const model::SystemInfo& info() const { return info_; }
  Router router;
  // What the features registered: the requests other parts ask of them, the
  // rows and operations of their confirmation kinds, and their dialogs; and
  // the events of the framework and the session they follow.
  Requests requests;
  Events events;
  ConfirmRows confirmRows;
  ConfirmActions confirmActions;
  DialogTable dialogTable;
  // The route the last frame showed, and whether it moved then (noteRoute).
  const std::string& lastRoute() const { return lastRoute_; }
  bool routeChanged() const { return routeChanged_; }

  // The stored settings, as last read or saved (updateSettings, or
  // FrameworkPart::keepSettings for settings read or reset elsewhere).
  const config::Settings& settings() const { return settings_; }

  // The window is too narrow for the full layout (setCompactLayout).
  bool compactLayout() const { return compactLayout_; }

  // The repositories of this machine, read by the rail, the palette, the
  // workspace and the chrome.
  // Recently opened, in stored order (FrameworkPart::keepRecent).
  const std::vector<model::RecentRepo>& gitRecent() const { return gitRecent_; }
  // The window's copy of the latest catalogue (ApplyProjectSnapshot), and
  // the number that moves with each snapshot taken.
  const model::ProjectSnapshot& projSnap() const { return projSnap_; }
  uint64_t projSnapRevision() const { return projSnapRevision_; }
  // The rail shows as a strip of avatars (FrameworkPart::setProjRailCollapsed;
  // the stored setting's mirror refills it).
  bool projRailCollapsed() const { return projRailCollapsed_; }

  // background work
  // The background tasks running that the window shows as busy.
  int32_t busy() const { return busy_.load(); }
  // The running fetch, pull or push (its cancel and its name) and the
  // running clone, as FrameworkPart::background keeps them.
  const CancelFunc& syncCancel() const { return syncCancel_; }
  const std::string& syncOp() const { return syncOp_; }
  bool cloneBusy() const { return cloneBusy_; }
  const CancelFunc& cloneCancel() const { return cloneCancel_; }

  // The pending toast, set through FrameworkPart::ShowToast.
  const std::string& toastMsg() const { return toast_.Message; }
  const std::string& toastActionLabel() const { return toast_.ActionLabel; }
  const std::function<void()>& toastAction() const { return toast_.Action; }
  const std::string& toastType() const { return toast_.Type; }
  // The pending toast once a frame took it (frame.h: each window takes
  // every toast once through takeToast).
  const Toast& handedToast() const { return handedToast_; }

  // The error banner, set through FrameworkPart's reportError, ShowError,
  // showErrorBanner and clearError: its text, its code and the offers its
  // buttons follow (errorBanner() has them all).
  const std::string& errorMsg() const { return banner_.Msg; }
  const std::string& errorCode() const { return banner_.Code; }

  // The pending confirmation, set through FrameworkPart::requestConfirm:
  // whether its dialog shows, its kind's type (void for none), and its value
  // when it is of kind C (null otherwise).
  bool confirmOpen() const { return confirmOpen_; }
  std::type_index confirmType() const { return confirm_.type(); }
  template <ConfirmKind C>
  const C* confirming() const {
    return confirm_.as<C>();
  }

  // Whether the agent permission and automation approval prompts show.
  bool permissionOpen() const { return permissionOpen_; }
  bool mcpApprovalOpen() const { return mcpApprovalOpen_; }

  // command palette: what each feature adds to it (the palette feature keeps
  // whether it shows, its query and its selection)
  PaletteSources paletteSources;

 private:
  // Written by the framework alone: the features go through its calls.
  friend struct FrameworkPart;
  friend struct FrameworkFixture;
  friend struct PromptFields;
  friend void handOverToast(FrameworkPart& fw);
  friend void withdrawToast(FrameworkPart& fw, std::string message);
  friend std::optional<Toast> takeToast(FrameworkPart& fw, ToastWindow window);
  friend std::vector<std::string> takeWithdrawnToasts(FrameworkPart& fw, ToastWindow window);
  friend void showToastsFromNow(FrameworkPart& fw, ToastWindow window);
  // The window's copies of the stored settings (settings_copies.h).
  template <class F>
  friend void forEachWorkingCopy(F&& f);
  // The pending toast once a frame took it, numbered: the main window and
  // the settings window each show every number once (see handOverToast).
  Toast handedToast_;
  uint64_t handedToastSerial = 0;
  uint64_t mainToastSerial = 0;      // the last number the main window showed
  uint64_t settingsToastSerial = 0;  // the last number the settings window showed
  // Toasts taken back before their time, because what they said no longer
  // holds, by message (a toast's ID), numbered as the hand-over numbers toasts:
  // each window closes every one once (see withdrawToast).
  std::vector<std::pair<uint64_t, std::string>> withdrawnToasts;  // the latest few
  uint64_t withdrawnToastSerial = 0;
  uint64_t mainWithdrawnSerial = 0;      // the last number the main window closed
  uint64_t settingsWithdrawnSerial = 0;  // the last number the settings window closed
  model::SystemInfo info_;
  std::vector<model::RecentRepo> gitRecent_;
  config::Settings settings_;
  std::atomic<int32_t> busy_{0};
  Toast toast_;
  BannerState banner_;
  bool confirmOpen_ = false;
  AnyConfirm confirm_;
  bool projRailCollapsed_ = false;
  std::string lastRoute_;
  bool routeChanged_ = false;
  bool compactLayout_ = false;
  Host* host_ = nullptr;
  Services services_;
  Meta meta_;
  model::ProjectSnapshot projSnap_;
  uint64_t projSnapRevision_ = 0;
  CancelFunc syncCancel_;
  std::string syncOp_;
  bool cloneBusy_ = false;
  CancelFunc cloneCancel_;
  bool permissionOpen_ = false;
  bool mcpApprovalOpen_ = false;
};

// What the error banner's rows read that several parts write or read: the
// session's rows and the framework's banner steps read them beside the
// screens that set them. A field only one feature and its own banner rows use
// lives in that feature's part.
struct BannerInputs {
  // The path whose diff is shown: the changes, the AI rail, the patches and
  // the three-way view read it, the repository memory keeps it; set through
  // FrameworkPart::selectPath.
  const std::string& gitSelectedPath() const { return gitSelectedPath_; }
  // The undo target: the framework's undo and the banner's reveal, the
  // commit bar, the recovery screens and the session's rows read it; set
  // through FrameworkPart's replaceUndoTarget and clearUndoTarget.
  const model::Snapshot& gitLastSnapshot() const { return gitLastSnapshot_; }
  // When gitLastSnapshot was taken; zero when none.
  const base::Time& gitSnapshotAt() const { return gitSnapshotAt_; }
  // The older snapshots of the action that left gitLastSnapshot (several stash
  // files restored at once), oldest first: an undo restores them too.
  const std::vector<model::Snapshot>& gitUndoEarlier() const { return gitUndoEarlier_; }
  // The snapshot the banner's reveal shows instead of the undo target: the
  // one a failed restore named (FrameworkPart::revealSnapshot). Emptied with
  // the banner.
  const model::Snapshot& gitRevealSnapshot() const { return gitRevealSnapshot_; }
  // A batch's outcome, kept by the framework's reportBatch; the batch
  // report's dialog and rows and the change list read it.
  const std::optional<model::BatchOutcome>& gitBatchOutcome() const { return gitBatchOutcome_; }
  // Moves on whenever gitBatchOutcome is replaced, so the dialog rebuilds
  // its rows only then.
  uint64_t gitBatchRevision() const { return gitBatchRevision_; }
  // The batch details dialog (FrameworkPart's openBatchDetails and
  // closeBatchDetails).
  bool gitBatchOpen() const { return gitBatchOpen_; }
  BannerRows bannerRows;  // the banner's buttons, as the features registered them

 private:
  friend struct FrameworkPart;
  friend struct FrameworkFixture;
  std::string gitSelectedPath_;
  model::Snapshot gitLastSnapshot_;
  base::Time gitSnapshotAt_;
  std::vector<model::Snapshot> gitUndoEarlier_;
  model::Snapshot gitRevealSnapshot_;
  std::optional<model::BatchOutcome> gitBatchOutcome_;
  uint64_t gitBatchRevision_ = 0;
  bool gitBatchOpen_ = false;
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
  friend struct FrameworkFixture;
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

struct FrameworkPart : FrameworkState, BannerInputs, private PromptState {
  // Expires with the window: work posted to the main thread from other
  // threads (an asker's prompt, the repository-change hook) checks it before
  // touching the record.
  std::weak_ptr<bool> alive() const { return alive_; }
  // Called once by the record that owns the part, first in its destructor,
  // before its members die.
  void expire() { alive_.reset(); }
  // Whether repoID names the shown repository, as the session answers
  // (answerShowsRepo); a load that lands after another repository was shown
  // is dropped.
  bool showsRepo(const std::string& repoID) const { return showsRepo_ && showsRepo_(repoID); }
  void answerShowsRepo(std::function<bool(const std::string& repoID)> answer) {
    showsRepo_ = std::move(answer);
  }

  // The window's host, its services and the facts of the run: once, when
  // the view state is made.
  void wire(Host* host, Services services, Meta meta) {
    host_ = host;
    services_ = std::move(services);
    meta_ = std::move(meta);
  }

  // Takes the catalogue's latest snapshot; the rail rebuilds its rows.
  void ApplyProjectSnapshot(model::ProjectSnapshot snapshot) {
    projSnap_ = std::move(snapshot);
    ++projSnapRevision_;
  }

  // ---- background work (app_background.cpp) --------------------------------
  // Runs work through the host as the task name; what else it does to the
  // window follows its kind (see TaskKind).
  CancelFunc background(std::string name, TaskKind kind, WorkFunc work, DoneFunc done = {});
  // Cancels the running fetch, pull or push and says so in a toast.
  void cancelSync();

  // ---- window and navigation commands (app_commands.cpp) -------------------
  void Navigate(std::string_view route);
  // Each frame: the route it shows (routeChanged says whether it moved).
  void noteRoute(std::string route) {
    routeChanged_ = route != lastRoute_;
    if (routeChanged_) lastRoute_ = std::move(route);
  }
  // Each frame: whether the window is too narrow for the full layout.
  void setCompactLayout(bool compact) { compactLayout_ = compact; }
  // Opens the settings window (framework::SettingsAsked).
  void Preferences();
  // The settings window closed: its secrets are dropped
  // (framework::SettingsClosed).
  void SettingsClosed();
  void OpenLogs();
  // Shows the toast in the next frame, replacing one still pending; nothing
  // for a blank message. A message alone keeps the pending toast's kind and
  // action; a Toast brings its own.
  void ShowToast(std::string_view message);
  void ShowToast(Toast toast);
  // Takes back the pending toast before a frame showed it.
  void clearToast();
  // Sets the error banner's text, keeping its code; with a code, sets both
  // (the code picks the banner's buttons). The sticky variants stay.
  void ShowError(std::string_view message);
  void ShowError(std::string_view message, std::string_view code);
  // Shows banner in place of the shown one, with no snapshot to reveal, and
  // redraws: a feature's text with the offers it makes beside it.
  void ShowError(BannerState banner);
  bool WindowHostAvailable() const;
  void NewWindow();
  void CheckUpdates();

  // ---- the undo target (app_undo.cpp) --------------------------------------
  // Forgets the undo target and its notice.
  void clearUndoTarget();
  // The undo target becomes the last of snapshots, the others its earlier
  // ones (oldest first), taken at at; nothing for no snapshots.
  void replaceUndoTarget(std::vector<model::Snapshot> snapshots, base::Time at);
  // The banner's reveal shows snapshot (a failed restore named it) until the
  // banner goes.
  void revealSnapshot(model::Snapshot snapshot);
  // Forgets the undo target once it was taken more than 60 s before now
  // (undo_notice.cpp).
  void restoreSnapshotNotice(const base::Time& now);

  // ---- the shown change -----------------------------------------------------
  // The path whose diff is shown becomes path (empty: none).
  void selectPath(std::string path) { gitSelectedPath_ = std::move(path); }

  // ---- a batch's outcome (batch_report.cpp) --------------------------------
  // Keeps a multi-file stage, unstage or discard's outcome and announces it:
  // a toast with "Details", and with failures also the error banner.
  // Nothing for a batch that touched no path.
  void reportBatch(model::BatchOutcome outcome);
  // Forgets the outcome (the repository it ran in was left): its dialog
  // closes and the banner no longer offers its details.
  void forgetBatch();
  // The batch details dialog opens or closes.
  void openBatchDetails();
  void closeBatchDetails();

  // ---- settings (settings_update.cpp) --------------------------------------
  // Saves the settings changed by change; on success copies them into the
  // window (framework::SettingsSaved) and runs after with them, on failure
  // reports the error with the "could not save" toast. Redraws either way;
  // nothing without a settings service.
  void updateSettings(const std::function<base::Err(config::Settings&)>& change,
                      const std::function<void(const config::Settings&)>& after = {});

  // The window's copy of the stored settings becomes settings, as read or
  // reset by the settings service itself.
  void keepSettings(config::Settings settings) { settings_ = std::move(settings); }
  // The recent repositories become recent, as the store lists them.
  void keepRecent(std::vector<model::RecentRepo> recent) { gitRecent_ = std::move(recent); }
  // The projects rail collapses to a strip of avatars, or expands.
  void setProjRailCollapsed(bool collapsed) { projRailCollapsed_ = collapsed; }
  // The system facts the settings window read.
  void keepSystemInfo(model::SystemInfo info) { info_ = std::move(info); }

  // ---- errors (app_errors.cpp) ---------------------------------------------
  // Shows err in the error banner; nothing for no error.
  void reportError(const base::Err& err);
  // The same with the offers offers makes beside it (its text and code are
  // unused; the dirty refusal's offer is the caller's to say either way).
  void reportError(const base::Err& err, const BannerState& offers);
  // The offers that no longer hold once what they offered happened: setting
  // an upstream (a pull found one), aborting the operation (it ran).
  void dropNoUpstreamOffer();
  void dropAbortCopyOffer();
  // Empties the banner and its sticky variants.
  void clearError();
  // Whether the banner must survive a successful status read.
  bool keepsErrorBanner() const;
  // The banner as one value; take empties it, show puts one back (a
  // repository's own banner when the window shows it again).
  const BannerState& errorBanner() const { return banner_; }
  BannerState takeErrorBanner();
  void showErrorBanner(BannerState banner);
  // Clear the banner and open the settings window on its Git or AI tab.
  void openGitSettings();
  void openAISettings();
  // The snapshot the banner's reveal shows: the one a failed restore named,
  // else the undo target.
  const model::Snapshot& bannerSnapshot() const;
  // The banner's buttons for the recorded code and flags, in display order.
  std::vector<BannerButton> errorBannerButtons() const;
  // What a banner button does when pressed.
  void pressBannerAction(BannerAction action);

  // ---- palette (app_palette.cpp) -------------------------------------------
  // Asks for the command palette (framework::PaletteAsked).
  void openPalette();

  // ---- clipboard and avatars (app_clipboard.cpp) ---------------------------
  // Each copy confirms itself with the "Copied" toast; nothing without a host.
  void copyToClipboard(std::string_view text);
  // Empty bytes copy nothing.
  void copyImageToClipboard(std::string_view png);
  // The avatar of a project name, drawn once per window and name (the exact
  // name is the key: case and blanks make separate entries).
  const AvatarItem& projectAvatarSprite(std::string_view name);
  // Created on first use; lives as long as the window.
  std::unique_ptr<AvatarCache> avatars;

  // ---- prompts (app_prompts.cpp) --------------------------------------------
  // Asker's thread: shows the agent's permission request and waits for the
  // chosen option's ID (empty: rejected or dismissed) for at most 300 s. An
  // error (time-out, asked on the main thread, which would wait on itself)
  // is a rejection. When ctx ends first (the agent's turn that asked ended)
  // the prompt closes, or leaves the queue, and the context's error is
  // returned.
  base::Result<std::string> AskPermission(const base::Context& ctx, std::string title,
                                          std::string kind, std::vector<std::string> locations,
                                          std::vector<model::PermissionOption> options);
  // Asker's thread: shows an automation approval and waits for the answer for
  // at most 120 s. An error (time-out, asked on the main thread) is a denial.
  // When ctx ends first (the request was settled elsewhere) the prompt closes,
  // or leaves the queue, and the context's error is returned.
  base::Result<bool> AskMCPApproval(const base::Context& ctx, std::string id, std::string action,
                                    std::string repoID, std::string path, std::string remote,
                                    std::string summary);
  // Main thread: answer the shown request and show the oldest waiting one.
  void answerPermission(const std::string& optionID);
  void answerMCPApproval(bool approved);
  // Main thread, each frame: a prompt closed by other means than an answer
  // answers rejected or denied.
  void settlePrompts();
  // The shown prompts' requests and their askers' channels, and the ones
  // waiting behind them, oldest first.
  const model::PermissionRequest& permissionReq() const { return prompts().permissionReq; }
  const model::MCPApprovalRequest& mcpApprovalReq() const { return prompts().mcpApprovalReq; }
  const std::shared_ptr<OneSlot<std::string>>& permissionWait() const {
    return prompts().permissionWait;
  }
  const std::shared_ptr<OneSlot<bool>>& mcpApprovalWait() const {
    return prompts().mcpApprovalWait;
  }
  const std::vector<permissionPending>& permissionQueue() const {
    return prompts().permissionQueue;
  }
  const std::vector<mcpApprovalPending>& mcpApprovalQueue() const {
    return prompts().mcpApprovalQueue;
  }
  // The prompt's dialog dismissed: answered rejected, denied.
  void dismissPermission() {
    permissionOpen_ = false;
    settlePrompts();
  }
  void dismissMCPApproval() {
    mcpApprovalOpen_ = false;
    settlePrompts();
  }

  // ---- confirmations (app_confirm.cpp) ------------------------------------
  // Asks for the confirmation, a value of a kind a feature declares in its
  // confirms.h holding its whole subject, replacing one still pending.
  void requestConfirm(AnyConfirm confirmation);
  // Cancel, the backdrop and Escape: closes without running the operation.
  void confirmCancel();
  // The action button: closes first, then runs the operation (which may open
  // the next confirmation). Does nothing while the action is disabled.
  void confirmAccept();
  // Drops the value once the dialog has closed; nothing while a confirmation
  // is pending.
  void settleConfirm();

  // ---- redraw --------------------------------------------------------------
  void refresh() {
    if (host_) host_->Refresh();
  }

 private:
  friend struct FrameworkFixture;
  friend struct PromptFields;
  const PromptState& prompts() const { return *this; }
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::function<bool(const std::string& repoID)> showsRepo_;
};

// The framework's own registrations: the confirmation dialog and the prompts
// in the dialog table, the settings in the palette (framework_register.cpp).
void registerFramework(FrameworkPart& fw);

// The banner text of an error; empty for no error.
std::string errorText(const base::Err& err);
// The heading of an approval: the action's readable name, else the action.
std::string mcpActionLabel(std::string_view action);
// What an approval would do, in the interface's language ("Stage img.png",
// "Fetch all remotes"), made from the request's action and what it names; the
// client's own summary only for an action we do not know.
std::string mcpActionSummary(const model::MCPApprovalRequest& req);
// Our own label of a permission option's kind ("allow_once" and the others);
// empty for a kind we do not know.
std::string permissionKindLabel(std::string_view kind);
// How long askers wait.
inline constexpr std::chrono::seconds kPermissionTimeout{300};
inline constexpr std::chrono::seconds kMCPApprovalTimeout{120};
// The note of the "ai-commit" confirmation: what of the changes the scope
// leaves out or cuts (app_ai.cpp).
std::string aiScopeNote(const model::AIScope& scope);
// The row of a confirmation kind that asks before an AI request sends text
// that looks like it holds a secret: a warning naming the files paths gives,
// with "Send anyway" as its action (app_ai.cpp).
ConfirmRow aiSecretConfirmRow(std::function<std::vector<std::string>()> paths);
// The same for a kind C that names them in its paths.
template <ConfirmKind C>
ConfirmRow aiSecretConfirmRow(const FrameworkPart& fw) {
  return aiSecretConfirmRow([&fw] { return fw.confirming<C>()->paths; });
}
// The label of a review action; empty for an unknown one (app_forge.cpp).
std::string reviewEventLabel(std::string_view event);
}  // namespace larkspire::views
