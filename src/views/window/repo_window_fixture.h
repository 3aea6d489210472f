#pragma once

// A shown main window on the workbench over a real temporary repository and
// the real Git service, offscreen, for the widget tests that drive a whole
// road (open, select, stage, commit). Shown and synced as the workbench's own
// widget tests show theirs (WorkbenchShownOn).

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <utility>

#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/framework/dialogs.h"
#include "views/kit/dialog_stack.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"
#include "views/workbench/widgets/workbench_main.h"
#include "views/workbench/widgets/workbench_window_fixture.h"

namespace larkspire::views {

// What a test shows the window with.
struct RepoWindowSetup {
  // The services the window runs; the real Git service where Git is unset.
  service::Services services = {};
  int width = 1300;
  // Off: the Git service's watcher reports no change; the test says which
  // writes happened.
  bool watch = true;
};

class RepoWindowTest : public WorkbenchShownOn<WholeWindow, WindowView> {
 protected:
  // run: how the fake host runs background work.
  explicit RepoWindowTest(FakeHost::Run run = FakeHost::Run::Inline) : WorkbenchShownOn(run) {}

  // The widgets and the record go before the repository and anything a
  // test's fixture holds for them.
  void TearDown() override {
    view.reset();
    app.reset();
  }

  // Shows the window on the workbench and opens repo (or the folder at path)
  // in it.
  void openRepoWindow(const std::string& path = {}) { openRepoWindow(RepoWindowSetup{}, path); }
  void openRepoWindow(RepoWindowSetup setup, const std::string& path = {}) {
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(setup)));
    ASSERT_NO_FATAL_FAILURE(openShown(path));
  }

  // Shows the window on the workbench with no repository open.
  void showWindow(RepoWindowSetup setup = {}) {
    if (!setup.services.Git) setup.services.Git = service::Git::NewGit(nullptr, nullptr, {});
    const auto git = setup.services.Git;
    ASSERT_NO_FATAL_FAILURE(showWorkbench(std::move(setup.services), setup.width));
    if (!setup.watch) git->SetOnRepoChange({});
  }

  // Opens repo (or the folder at path) in the shown window.
  void openShown(const std::string& path = {}) {
    app->openRepo(path.empty() ? repo.Root() : path);
    pump();
    ASSERT_TRUE(app->repoReady());
  }

  // Gives repo its first commit, of a.txt, and a second branch there.
  void commitAndBranch(const std::string& branch) {
    repo.CommitFile("a.txt", "a\n", "first");
    repo.Git({"branch", branch});
  }

  // The first visible widget of the name in the window, or null.
  template <class W>
  W* shown(const char* name) {
    for (W* w : view->findChildren<W*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  // The widget of the name in the dialog's panel, or null while it is closed.
  template <class W>
  W* inDialog(DialogID dialog, const char* name) {
    QWidget* panel = view->dialogs().panel(dialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }

  testing::TempRepo repo;
};

}  // namespace larkspire::views
