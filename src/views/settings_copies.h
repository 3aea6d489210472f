#pragma once

// The window's working copies of stored settings, listed once: each names
// the App field, the settings key it copies (a member of a group whose row is
// in config/settings_fields.h) and how it follows the store. Opening a
// window, every stored snapshot and the Git tab's store-back walk this list;
// the fields belong to many features, so the list is the window's and the
// settings window walks it through the walks bindWorkingCopies hands it.

#include "config/settings.h"
#include "views/app.h"

namespace larkspire::views {

// How a working copy follows the stored settings.
enum class Follow : unsigned char {
  Mirror,  // refilled from every stored snapshot; stored by its own step
  Shared,  // refilled from every snapshot and stored back with the Git tab's values
  Draft,   // filled when the window opens, then the user's until a form saves it
};

template <class Owner, class T, class Group>
struct WorkingCopy {
  using Value = T;
  using Section = Group;
  T Owner::*Working;
  Group config::Settings::*In;
  T Group::*Stored;
  Follow How;

  T& working(App& app) const { return app.*Working; }
  const T& working(const App& app) const { return app.*Working; }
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
  f(WorkingCopy{&App::launchAtLogin, general, &General::OpenAtLogin, Follow::Mirror});
  f(WorkingCopy{&App::shortcutDraft, general, &General::GlobalShortcut, Follow::Mirror});
  f(WorkingCopy{&App::gitBinary, git, &Git::Binary, Follow::Mirror});
  f(WorkingCopy{&App::gitCommitSign, git, &Git::CommitSign, Follow::Shared});
  f(WorkingCopy{&App::gitSigningEnabled, git, &Git::CommitSign, Follow::Draft});
  f(WorkingCopy{&App::gitSigningKey, git, &Git::SigningKey, Follow::Shared});
  f(WorkingCopy{&App::gitSigningKeyPath, git, &Git::SigningKey, Follow::Draft});
  f(WorkingCopy{&App::gitSigningFormat, git, &Git::SigningFormat, Follow::Mirror});
  f(WorkingCopy{&App::gitPullMode, git, &Git::PullMode, Follow::Shared});
  f(WorkingCopy{&App::gitDiffContext, git, &Git::DiffContext, Follow::Shared});
  f(WorkingCopy{&App::gitDiffSplit, git, &Git::DiffSplit, Follow::Shared});
  f(WorkingCopy{&App::gitDiffWrap, git, &Git::DiffWrap, Follow::Shared});
  f(WorkingCopy{&App::gitDiffIgnoreWS, git, &Git::DiffIgnoreWhitespace, Follow::Shared});
  f(WorkingCopy{&App::gitHistoryAll, git, &Git::HistoryAll, Follow::Shared});
  f(WorkingCopy{&App::gitShowUntracked, git, &Git::ShowUntracked, Follow::Shared});
  f(WorkingCopy{&App::gitStageAllByDefault, git, &Git::StageAllByDefault, Follow::Shared});
  f(WorkingCopy{&App::gitStageAll, git, &Git::StageAllByDefault, Follow::Draft});
  f(WorkingCopy{&App::gitAutoFetchMinutes, git, &Git::AutoFetchMinutes, Follow::Shared});
  f(WorkingCopy{&App::gitPushLargeFileMB, git, &Git::PushLargeFileMB, Follow::Shared});
  f(WorkingCopy{&App::gitSortMode, git, &Git::ChangesSortMode, Follow::Mirror});
  f(WorkingCopy{&App::gitTreeMode, git, &Git::ChangesTreeMode, Follow::Mirror});
  f(WorkingCopy{&App::gitExternalEditor, git, &Git::ExternalEditor, Follow::Draft});
  f(WorkingCopy{&App::projRailCollapsed, git, &Git::RepoRailCollapsed, Follow::Mirror});
  f(WorkingCopy{&App::repoTabsCollapsed, git, &Git::RepoTabsCollapsed, Follow::Mirror});
}

// Fills the working copies from s: every one when the window opens, all but
// the drafts afterwards.
inline void loadWorkingCopies(App& app, const config::Settings& s, bool opening) {
  forEachWorkingCopy([&](const auto& copy) {
    if (opening || copy.How != Follow::Draft) copy.working(app) = copy.stored(s);
  });
}

// Stores the shared working copies into s (the store repairs them).
inline void storeSharedCopies(const App& app, config::Settings& s) {
  forEachWorkingCopy([&](const auto& copy) {
    if (copy.How == Follow::Shared) copy.stored(s) = copy.working(app);
  });
}

// Hands the settings window its walks over this list: the refill of every
// stored snapshot and the Git tab's store-back.
inline void bindWorkingCopies(App& app) {
  app.workingCopies.refill = [&app](const config::Settings& s) {
    loadWorkingCopies(app, s, /*opening=*/false);
  };
  app.workingCopies.storeShared = [&app](config::Settings& s) { storeSharedCopies(app, s); };
}

}  // namespace larkspire::views
