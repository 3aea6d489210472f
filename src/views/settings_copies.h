#pragma once

// The window's working copies of stored settings, listed once: each names
// the field of the part that keeps it, the settings key it copies (a member
// of a group whose row is in config/settings_fields.h) and how it follows the
// store. Opening a window, every stored snapshot and the Git tab's
// store-back walk this list; the fields belong to many features, so the list
// is the window's and the settings window walks it through the walks
// bindWorkingCopies hands it. The walks take the window's record, made of
// all those parts.

#include "config/settings.h"
#include "views/editors/editors_part.h"
#include "views/framework/framework_part.h"
#include "views/history/history_part.h"
#include "views/repos/repos_part.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/sync/sync_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

// How a working copy follows the stored settings.
enum class Follow : unsigned char {
  Mirror,  // refilled from every stored snapshot; stored by its own step
  Shared,  // refilled from every snapshot and stored back with the Git tab's values
  // Kept per repository by its memory as well: refilled only by a snapshot
  // that changed its key (a save of some other setting leaves the shown
  // repository's value alone), stored back with the Git tab's values.
  Remembered,
  Draft,  // filled when the window opens, then the user's until a form saves it
};

// Whether the Git tab's store-back writes a copy that follows this way.
constexpr bool storedBack(Follow how) {
  return how == Follow::Shared || how == Follow::Remembered;
}

template <class Owner, class T, class Group>
struct WorkingCopy {
  using Value = T;
  using Section = Group;
  T Owner::*Working;
  Group config::Settings::*In;
  T Group::*Stored;
  Follow How;

  template <class Window>
  T& working(Window& window) const {
    return window.*Working;
  }
  template <class Window>
  const T& working(const Window& window) const {
    return window.*Working;
  }
  T& stored(config::Settings& s) const { return s.*In.*Stored; }
  const T& stored(const config::Settings& s) const { return s.*In.*Stored; }
};

// Calls f with every working copy.
template <class F>
void forEachWorkingCopy(F&& f) {
  using config::Settings;
  using General = config::GeneralSettings;
  using Git = config::GitSettings;
  constexpr auto general = &Settings::General;
  constexpr auto git = &Settings::Git;
  f(WorkingCopy{&SettingsPart::launchAtLogin, general, &General::OpenAtLogin, Follow::Mirror});
  f(WorkingCopy{&SettingsPart::shortcutDraft, general, &General::GlobalShortcut, Follow::Mirror});
  f(WorkingCopy{&SettingsPart::gitBinary, git, &Git::Binary, Follow::Mirror});
  f(WorkingCopy{&WorkbenchPart::gitCommitSign, git, &Git::CommitSign, Follow::Shared});
  f(WorkingCopy{&SettingsPart::gitSigningEnabled, git, &Git::CommitSign, Follow::Draft});
  f(WorkingCopy{&WorkbenchPart::gitSigningKey, git, &Git::SigningKey, Follow::Shared});
  f(WorkingCopy{&SettingsPart::gitSigningKeyPath, git, &Git::SigningKey, Follow::Draft});
  f(WorkingCopy{&SettingsPart::gitSigningFormat, git, &Git::SigningFormat, Follow::Mirror});
  f(WorkingCopy{&SettingsPart::gitPullMode, git, &Git::PullMode, Follow::Shared});
  f(WorkingCopy{&SettingsPart::gitDiffContext, git, &Git::DiffContext, Follow::Shared});
  f(WorkingCopy{&WorkbenchPart::gitDiffSplit, git, &Git::DiffSplit, Follow::Shared});
  f(WorkingCopy{&SessionPart::gitDiffWrap, git, &Git::DiffWrap, Follow::Shared});
  f(WorkingCopy{&WorkbenchPart::gitDiffIgnoreWS, git, &Git::DiffIgnoreWhitespace, Follow::Shared});
  f(WorkingCopy{&HistoryPart::gitHistoryAll, git, &Git::HistoryAll, Follow::Remembered});
  f(WorkingCopy{&WorkbenchPart::gitShowUntracked, git, &Git::ShowUntracked, Follow::Shared});
  f(WorkingCopy{&WorkbenchPart::gitStageAllByDefault, git, &Git::StageAllByDefault,
                Follow::Shared});
  f(WorkingCopy{&WorkbenchPart::gitStageAll, git, &Git::StageAllByDefault, Follow::Draft});
  f(WorkingCopy{&SyncPart::gitAutoFetchMinutes, git, &Git::AutoFetchMinutes, Follow::Shared});
  f(WorkingCopy{&SettingsPart::gitPushLargeFileMB, git, &Git::PushLargeFileMB, Follow::Shared});
  f(WorkingCopy{&WorkbenchPart::gitSortMode, git, &Git::ChangesSortMode, Follow::Mirror});
  f(WorkingCopy{&WorkbenchPart::gitTreeMode, git, &Git::ChangesTreeMode, Follow::Mirror});
  f(WorkingCopy{&EditorsPart::gitExternalEditor, git, &Git::ExternalEditor, Follow::Draft});
  f(WorkingCopy{&FrameworkPart::projRailCollapsed_, git, &Git::RepoRailCollapsed, Follow::Mirror});
  f(WorkingCopy{&ReposPart::repoTabsCollapsed, git, &Git::RepoTabsCollapsed, Follow::Mirror});
}

// Fills every working copy from s when the window opens.
template <class Window>
void loadWorkingCopies(Window& app, const config::Settings& s) {
  forEachWorkingCopy([&](const auto& copy) { copy.working(app) = copy.stored(s); });
}

// Refills the working copies from a stored snapshot that replaced before:
// all but the drafts, and a remembered one only when its key changed.
template <class Window>
void refillWorkingCopies(Window& app, const config::Settings& before, const config::Settings& s) {
  forEachWorkingCopy([&](const auto& copy) {
    if (copy.How == Follow::Draft) return;
    if (copy.How == Follow::Remembered && copy.stored(before) == copy.stored(s)) return;
    copy.working(app) = copy.stored(s);
  });
}

// Stores the shared working copies into s (the store repairs them).
template <class Window>
void storeSharedCopies(const Window& app, config::Settings& s) {
  forEachWorkingCopy([&](const auto& copy) {
    if (storedBack(copy.How)) copy.stored(s) = copy.working(app);
  });
}

// Hands the settings window its walks over this list: the refill of every
// stored snapshot and the Git tab's store-back.
template <class Window>
void bindWorkingCopies(Window& app) {
  app.workingCopies.refill = [&app](const config::Settings& before, const config::Settings& s) {
    refillWorkingCopies(app, before, s);
  };
  app.workingCopies.storeShared = [&app](config::Settings& s) { storeSharedCopies(app, s); };
}

}  // namespace larkspire::views
