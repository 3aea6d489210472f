#pragma once

// Test-only: the workbench's widgets over the workbench part alone, in a
// shown window of their own, offscreen. WorkbenchWindowTest shows them with
// the services a test passes (WorkbenchShownOn, written once for the part and
// the whole window); RepoWorkbenchTest opens a real temporary repository
// through the real Git service as a finished open does. Their members are
// named as the shown window's fixtures name theirs
// (views/window/repo_window_fixture.h), so that a test moves between the two
// with its lines unchanged and a fixture written once serves both.

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>

#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/queued_call.h"
#include "views/kit/theme.h"
#include "views/session/part_fixture.h"
#include "views/workbench/widgets/image_decode.h"
#include "views/workbench/widgets/workbench_main.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

// The workbench's repository page filling a window of its own, synced as the
// shown window syncs it: with the whole width as its room, and again after
// each of its actions.
class WorkbenchWindow : public QWidget {
 public:
  explicit WorkbenchWindow(OnePart<WorkbenchPart>& part)
      : part_(part), syncCall_(this, [this] { sync(); }) {
    // As the window does: pictures decode into QImages, the theme comes first.
    if (!part_.imageDecoder) part_.imageDecoder = qtImageDecoder();
    applyTheme(*this, part_.settings().Theme, part_.settings().Density);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    main_ = new WorkbenchMain(part_, this, this);
    main_->setOnActed([this] { syncCall_.request(); });
    row->addWidget(main_);
  }

  void sync() { main_->sync({static_cast<float>(width()), false}); }

 private:
  OnePart<WorkbenchPart>& part_;
  kit::QueuedCall syncCall_;
  WorkbenchMain* main_;
};

// The workbench shown over the services a test passes, in the window a
// fixture written once for both records builds: Window makes the record
// (PartWindow<WorkbenchPart, registerWorkbench>, or the whole window's
// WholeWindow of views/test_fakes.h) and View shows it
// (WorkbenchWindow, or the whole window's WindowView).
template <class Window, class View>
class WorkbenchShownOn : public QtAppTest {
 protected:
  using Record = typename Window::Record;

  // run: how the fake host runs background work.
  explicit WorkbenchShownOn(FakeHost::Run run = FakeHost::Run::Inline) : host(run) {}

  // Shows the workbench, width wide, over a new record with services.
  void showWorkbench(service::Services services = {}, int width = 1300) {
    view.reset();
    app = Window::make(&host, config::Default(), std::move(services));
    // The whole window shows the workbench once the recent list has loaded.
    if constexpr (requires(Record & r) { r.gitRecentLoaded; }) {
      app->gitRecentLoaded = true;
      app->Navigate("/workbench");
    }
    view = std::make_unique<View>(*app);
    view->resize(width, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  }

  // Runs the finished background work and lets the widgets follow.
  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }

  WorkbenchMain* workbench() {
    return view ? dynamic_cast<WorkbenchMain*>(view->template findChild<QWidget*>("workbenchMain"))
                : nullptr;
  }

  FakeHost host;
  std::unique_ptr<Record> app;
  std::unique_ptr<View> view;
};

// The workbench over its part alone.
using WorkbenchWindowTest =
    WorkbenchShownOn<PartWindow<WorkbenchPart, registerWorkbench>, WorkbenchWindow>;

class RepoWorkbenchTest : public WorkbenchWindowTest {
 protected:
  // The repository goes after the widgets and the record that show it.
  ~RepoWorkbenchTest() override {
    view.reset();
    app.reset();
  }

  // Shows the workbench and opens repo (or the folder at path) in it.
  void openRepoWindow(const std::string& path = {}) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_TRUE(showOpenedRepo(*app, path.empty() ? repo.Root() : path));
    pump();
    ASSERT_TRUE(app->repoReady());
  }

  // Shows the workbench over the real Git service with no repository open.
  void showWindow() {
    service::Services services;
    services.Git = service::Git::NewGit(nullptr, nullptr, {});
    showWorkbench(std::move(services));
  }

  testing::TempRepo repo;
};

}  // namespace larkspire::views
