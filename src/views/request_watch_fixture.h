#pragma once

// Test-only: what the window's shortcuts did to its view state, in one line,
// for the tables of the keyboard shortcut tests (ShortcutWatch). The requests of other
// screens that a command reaches are seen through recorders registered in
// their place.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/repo.h"
#include "views/app.h"
#include "views/branches/requests.h"
#include "views/clone/requests.h"
#include "views/files/requests.h"
#include "views/framework/fake_host.h"
#include "views/history/requests.h"
#include "views/push/requests.h"
#include "views/quickopen/requests.h"
#include "views/remotes/requests.h"
#include "views/stashes/requests.h"
#include "views/sync/requests.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {

// Registers a recorder of R under name into *ran, or, with no ran, takes
// R's registration away.
template <class R>
void watchRequest(App& app, std::vector<std::string>* ran, std::string_view name) {
  if (!ran) {
    app.requests.handle<R>(nullptr);
    return;
  }
  app.requests.handle<R>([ran, name](const R&) { ran->emplace_back(name); });
}

// The requests of other screens the view tests watch, with the names they
// are recorded by.
inline void watchRequests(App& app, std::vector<std::string>* ran) {
  watchRequest<files::Reload>(app, ran, "ReloadFiles");
  watchRequest<quickopen::Open>(app, ran, "QuickOpen");
  watchRequest<clone::NewRepository>(app, ran, "NewRepository");
  watchRequest<history::Reload>(app, ran, "ReloadHistory");
  watchRequest<branches::Reload>(app, ran, "ReloadBranches");
  watchRequest<stashes::Reload>(app, ran, "ReloadStashes");
  watchRequest<worktrees::Reload>(app, ran, "ReloadWorktrees");
  watchRequest<remotes::Reload>(app, ran, "ReloadRemotes");
  watchRequest<push::Push>(app, ran, "Push");
  watchRequest<sync::ArmAutoFetchWake>(app, ran, "ArmAutoFetchWake");
}

// Registers a recorder for each watched request: asking it appends its name
// to ran, which must outlive the registration.
inline void recordRequests(App& app, std::vector<std::string>& ran) {
  watchRequests(app, &ran);
}

// Takes the recorders of recordRequests away again.
inline void forgetRequests(App& app) {
  watchRequests(app, nullptr);
}

// Sums up what a window's shortcut did.
class ShortcutWatch {
 public:
  // The repository the window may show, and how many tabs it has open.
  enum class Repo { None, Open, Opening };

  ShortcutWatch(App& app, FakeHost& host) : app_(app), host_(host) { recordRequests(app_, ran_); }
  ~ShortcutWatch() { forgetRequests(app_); }
  ShortcutWatch(const ShortcutWatch&) = delete;
  ShortcutWatch& operator=(const ShortcutWatch&) = delete;

  // Puts the window on the Logs page with a tab, palette and settings state
  // that every command under test changes visibly.
  void reset(Repo repo = Repo::Open, int tabs = 2) {
    app_.gitRepo.reset();
    if (repo != Repo::None) {
      model::Repo r;
      r.ID = r.Root = "/srv/repo";
      app_.gitRepo = r;
    }
    app_.gitOpening = repo == Repo::Opening;
    // The shown repository's tab first, then /srv/t1, /srv/t2 ...
    app_.openRepoTabs.clear();
    for (int i = 0; i < tabs; ++i) {
      app_.openRepoTabs.push_back(i == 0 ? "/srv/repo" : "/srv/t" + std::to_string(i));
    }
    app_.repoMemory.clear();
    pickedBefore_ = host_.pickFolderTitles.size();
    app_.Navigate("/logs");
    // No tab at all: a command that shows one is seen.
    app_.selectWorkbenchTab(static_cast<WorkbenchTab>(9));
    app_.paletteOpen = false;
    app_.paletteQuery = "old";
    app_.paletteSelected = 3;
    app_.settingsOpen = false;
    settingsBefore_ = host_.showSettings;
    ran_.clear();
  }

  // "<route> tab=<n>", then the watched commands that ran, "palette" when
  // the palette opened afresh, "settings" when the settings window was
  // asked for, "folder-dialog" when the folder dialog was shown and
  // "shows=<root>" when another repository is shown now.
  std::string effect() const {
    std::string out =
        app_.router.Path() + " tab=" + std::to_string(static_cast<int>(app_.workbenchTab()));
    for (const auto& s : ran_) out += " " + s;
    // A shown palette has snapped its selection to its first command row.
    if (app_.paletteOpen && app_.paletteQuery.empty() &&
        app_.paletteSelected == firstPaletteCommandRow(app_.paletteRows)) {
      out += " palette";
    }
    if (app_.settingsOpen && host_.showSettings > settingsBefore_) out += " settings";
    if (host_.pickFolderTitles.size() > pickedBefore_) out += " folder-dialog";
    if (app_.gitRepo && app_.gitRepo->Root != "/srv/repo") out += " shows=" + app_.gitRepo->Root;
    return out;
  }

 private:
  App& app_;
  FakeHost& host_;
  std::vector<std::string> ran_;
  int settingsBefore_ = 0;
  size_t pickedBefore_ = 0;
};

}  // namespace larkspire::views
