// The settings window's Git tab over a real repository opened through the real
// Git service: the identity and signing configuration loaded from its Git
// configuration, a tested executable and its remote. A second picture shows
// the failures: a failed executable test and signing refused without a key;
// a third the tab with no repository open: the user's own identity.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <cstdio>

#include "locales/catalog_gen.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/test_fakes.h"
#include "views/window/settings_window.h"

namespace larkspire::views {
namespace {

bool makeRepo(const QString& work) {
  return !git(QFileInfo(work).absolutePath(), {"init", "-q", "-b", "main", work}).isNull() &&
         commit(work, "README.md", "Add the read-me") &&
         !git(work, {"config", "user.name", "Ada Lovelace"}).isNull() &&
         !git(work, {"config", "user.email", "ada@example.com"}).isNull() &&
         !git(work, {"remote", "add", "origin", "https://github.com/larkspire/larkspire.git"})
              .isNull();
}

}  // namespace

int renderGitSettings(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/larkspire";
  if (!dir.isValid() || !makeRepo(work)) {
    std::fprintf(stderr, "could not make the Git settings repository\n");
    return 1;
  }
  // The user's own configuration, for the tab without a repository.
  const QString home = dir.path() + "/home";
  QFile user(home + "/.gitconfig");
  if (!QDir().mkpath(home) || !user.open(QIODevice::WriteOnly) ||
      user.write("[user]\n\tname = Grace Hopper\n\temail = grace@example.com\n") < 0) {
    std::fprintf(stderr, "could not write the user's Git configuration\n");
    return 1;
  }
  user.close();
  struct Shot {
    const char* name;
    bool failures;
    bool repo;
  };
  int failed = 0;
  for (const Shot shot :
       {Shot{"settings-git", false, true}, Shot{"settings-git-errors", true, true},
        Shot{"settings-git-norepo", false, false}}) {
    const QByteArray homeBefore = qgetenv("HOME");
    if (!shot.repo) qputenv("HOME", home.toLocal8Bit());
    FakeHost host;
    config::Settings s = config::Default();
    s.Theme = theme;
    s.Motion = "off";  // no fades: the grab shows what stays
    s.Git.AutoFetchMinutes = 15;
    auto app = newTestApp(&host, s, gitServices());
    if (shot.repo) {
      app->openRepo(work.toStdString());
      host.Drain();
      const QString url = git(work, {"remote", "get-url", "origin"});
      app->gitRemotes = {{"origin", url.toStdString(), url.toStdString()}};
    }
    app->settingsTab = 1;
    app->Preferences();
    host.Drain();
    if (shot.failures) {
      app->gitBinary = "/opt/git/bin/git";  // no git there: the test says so
      app->testGitBinary();
      host.Drain();
      app->chooseGitSigningFormat(locales::SettingsGitSigningSSH());
      app->gitSigningEnabled = true;
      app->saveGitSigning();  // refused: no key
    } else {
      app->testGitBinary();
      host.Drain();
      app->clearError();
      app->clearToast();
    }
    SettingsView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(780, 720);
    view.show();
    view.sync();
    QApplication::processEvents();
    // Tall enough for the whole tab, so one picture shows every section.
    QScrollArea* page = view.tabPage(1);
    const int top = page->mapTo(&view, QPoint(0, 0)).y();
    view.resize(780, std::max(720, top + page->widget()->sizeHint().height()));
    view.sync();
    QApplication::processEvents();
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failed;
    qputenv("HOME", homeBefore);
  }
  return failed;
}

}  // namespace larkspire::views
