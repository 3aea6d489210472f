#pragma once

// Test-only: what the chrome's widget tests show, on the chrome part alone
// (ChromeWindow) and in the whole window (views/window/).

#include <QVBoxLayout>
#include <string>
#include <string_view>

#include "views/chrome/chrome_part.h"
#include "views/chrome/widgets/status_bar.h"
#include "views/chrome/widgets/toolbar.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/kit.h"
#include "views/session/session_part.h"

namespace larkspire::views {

// A repository shown without a Git service, on main with a topic branch and
// main's upstream.
inline void showFakeRepo(SessionPart& s) {
  model::Repo repo;
  repo.ID = repo.Root = "/home/ada/src/larkspire";
  repo.Name = "larkspire";
  repo.GitDir = repo.Root + "/.git";
  repo.Branch = "main";
  repo.Head = "0123456789abcdef0123456789abcdef01234567";
  repo.GitVersion = "2.39.2";
  s.gitRepo = repo;
  for (const char* name : {"main", "origin/main", "topic"}) {
    model::Branch b;
    b.Name = name;
    b.Remote = std::string_view(name).starts_with("origin/");
    b.Current = b.Name == "main";
    s.gitBranches.push_back(b);
  }
}

// A window of the main window's size with the chrome alone: the toolbar
// (its popovers over the window) above, the status bar below, themed as the
// main window is. A click's redraw runs as the window's next frame does.
class ChromeWindow : public DialogWindow {
 public:
  explicit ChromeWindow(ChromePart& part) : DialogWindow(part.session()) {
    auto* column = kit::vbox(this, 0);
    column->addWidget(follow(new Toolbar(part, this, this)));
    column->addStretch(1);
    column->addWidget(follow(new StatusBar(part, this)));
  }
};

}  // namespace larkspire::views
