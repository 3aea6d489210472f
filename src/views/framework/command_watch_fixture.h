#pragma once

// Test-only: what the window's commands did to its view state, in one line,
// for the tables of the keyboard shortcut tests. The steps of later screens
// that a command reaches are seen through the App's seam probe.

#include <string>
#include <string_view>
#include <vector>

#include "model/repo.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

class CommandWatch {
 public:
  // The repository the window may show, and how many tabs it has open.
  enum class Repo { None, Open, Opening };

  CommandWatch(App& app, FakeHost& host) : app_(app), host_(host) {
    app_.seamProbe = [this](std::string_view name) { seams_.emplace_back(name); };
  }
  ~CommandWatch() { app_.seamProbe = nullptr; }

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
    app_.workbenchTab = 9;
    app_.paletteOpen = false;
    app_.paletteQuery = "old";
    app_.paletteSelected = 3;
    app_.settingsOpen = false;
    settingsBefore_ = host_.showSettings;
    seams_.clear();
  }

  // "<route> tab=<n>", then the steps of later screens reached, "palette"
  // when the palette opened afresh, "settings" when the settings window was
  // asked for, "folder-dialog" when the folder dialog was shown and
  // "shows=<root>" when another repository is shown now.
  std::string effect() const {
    std::string out = app_.router.Path() + " tab=" + std::to_string(app_.workbenchTab);
    for (const auto& s : seams_) out += " " + s;
    if (app_.paletteOpen && app_.paletteQuery.empty() && app_.paletteSelected == 0) {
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
  std::vector<std::string> seams_;
  int settingsBefore_ = 0;
  size_t pickedBefore_ = 0;
};

}  // namespace larkspire::views
