/*
 * Builds the app a picture needs, shows its window offscreen and writes the result as a PNG. The
 * window is drawn either with the host's queued work run between syncs or, for scenes set by hand,
 * without it. Both ways, and the commit bar's, end in savePicture, which looks through the visible
 * windows before writing, so the window must still be shown when it is called. The app is given a
 * pointer to its host, so callers create the host first and let it outlive the app.
 */
#include "screens_window.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "service/git.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/painted_text.h"
#include "views/window/window_view.h"
#include "views/workbench/widgets/commit_bar.h"
#include "views/workbench/widgets/workbench_main.h"

namespace larkspire::views {

void drain(FakeHost& host) {
  // Work that runs may queue more, so one pass is not enough; the loop ends only when a pass finds
  // nothing to run.
  while (host.Drain() > 0) {
  }
}

Services gitServices() {
  Services services;
  services.Git =
      service::Git::NewGit(nullptr, nullptr, {}, service::DefaultGitParts(nullptr, nullptr, {}));
  return services;
}

std::unique_ptr<App> newRepoApp(FakeHost& host, const char* theme, const std::string& root,
                                const Services& services) {
  auto app = New(&host, "dev", false, true, services);
  FrameworkFixture::settings(*app).Theme = theme;
  FrameworkFixture::settings(*app).Motion = "off";
  app->Navigate("/workbench");
  app->gitRecentLoaded = true;
  if (!root.empty()) {
    app->openRepo(root);
    drain(host);
  }
  return app;
}

std::unique_ptr<App> newRepoApp(FakeHost& host, const char* theme, const std::string& root) {
  return newRepoApp(host, theme, root, gitServices());
}

QString shotFile(const QString& folder, const char* name, const char* theme, const char* language) {
  // All four values are put in at one pass, so a percent sign in folder is not taken for a place
  // marker. Folder out, name tags, theme dark and language en give out/tags-dark-en.png.
  return QStringLiteral("%1/%2-%3-%4.png").arg(folder, name, theme, language);
}

namespace {

// Whether a shown window draws a tab of text from a file or from Git as its
// marker instead of to the next stop; says so for the scene.
bool drawsTabMarker(QWidget& window, const QString& file) {
  static const QString marker = QString::fromUtf8("\u27E8U+0009\u27E9");
  for (const QString& text : kit::paintedTexts(window)) {
    if (!text.contains(marker)) continue;
    std::fprintf(stderr, "%s: a tab is drawn as its marker: %s\n", file.toLocal8Bit().constData(),
                 text.left(120).toLocal8Bit().constData());
    return true;
  }
  return false;
}

}  // namespace

bool savePicture(const QPixmap& picture, const QString& file) {
  // Every scene's texts are read as it is saved: none may draw a tab as its
  // marker.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // A window shown with WA_DontShowOnScreen still counts as visible, so the offscreen views are
    // searched too. A marker fails the shot before anything is written.
    if (window->isVisible() && drawsTabMarker(*window, file)) return false;
  }
  if (!picture.save(file)) {
    std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
    return false;
  }
  std::printf("%s\n", file.toLocal8Bit().constData());
  return true;
}

void settle(WindowView& view, FakeHost& host) {
  for (int i = 0; i < 3; ++i) {
    // Syncing first lets the window ask for work, the drain runs it and the next round's sync
    // shows the outcome; the fixed count ends the loop even if each sync asks again.
    view.sync();
    drain(host);
    QApplication::processEvents();
  }
}

bool saveWindowShot(App& app, FakeHost& host, QSize size, const QString& folder, const char* name,
                    const char* theme, const char* language) {
  WindowView view(app);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(size);
  view.show();
  settle(view, host);
  return savePicture(view.grab(), shotFile(folder, name, theme, language));
}

int renderFixtureShots(const std::vector<FixtureShot>& shots, QSize size, const QString& folder,
                       const char* theme, const char* language) {
  int failures = 0;
  for (const FixtureShot& shot : shots) {
    FakeHost host;
    auto app = newRepoApp(host, theme, "", service::Services{});
    FrameworkFixture::settings(*app).Motion = "off";
    model::Repo repo;
    repo.ID = repo.Root = "/home/me/src/larkspire";
    repo.Name = "larkspire";
    repo.Branch = "main";
    app->gitRepo = repo;
    shot.arrange(*app);
    if (!saveSceneShot(*app, size, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

// Work still queued in the host stays there, so a state such as pullFromBusy is drawn before that
// work could change it.
bool saveSceneShot(App& app, QSize size, const QString& folder, const char* name, const char* theme,
                   const char* language) {
  WindowView view(app);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(size);
  view.show();
  // No host work: the scene is what the caller set.
  for (int i = 0; i < 3; ++i) {
    view.sync();
    QApplication::processEvents();
  }
  return savePicture(view.grab(), shotFile(folder, name, theme, language));
}

bool saveCommitBarShot(WindowView& view, const QString& folder, const char* name, const char* theme,
                       const char* language) {
  // A missing or different widget gives null here, so a window without a commit bar counts as
  // success and leaves no file.
  auto* main = dynamic_cast<WorkbenchMain*>(view.findChild<QWidget*>("workbenchMain"));
  QWidget* bar = main ? main->commitBar() : nullptr;
  if (!bar) return true;
  // A bar of 780 by 40 gets a pixmap of 1560 by 80; with the ratio set to 2 it is still painted in
  // its own coordinates and fills the picture.
  QPixmap pixmap(bar->size() * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  bar->render(&pixmap);
  return savePicture(pixmap,
                     QStringLiteral("%1/%2-bar@2x-%3-%4.png").arg(folder, name, theme, language));
}

}  // namespace larkspire::views
