// The blame dialog (with the ignore-revisions box), the compare dialog with
// its files and a diff, and a file's history entry, over a real repository.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "service/git.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

bool historyOk(const QString& out) {
  return !out.isNull();
}

// Three commits on two files, a formatting commit listed in the
// ignore-revisions file.
bool makeHistoryRepo(const QString& work, QString& base) {
  // git runs inside work, so the folder must exist before the init.
  if (!QDir().mkpath(work) || !historyOk(git(work, {"init", "-q", "-b", "main", work})) ||
      !commit(work, "src/app.cpp", "int window = 1;") ||
      !commit(work, "src/app.cpp", "int rail = 2;  // 界面的侧栏") ||
      !commit(work, "README.md", "Stage, write a message, commit.")) {
    return false;
  }
  base = git(work, {"rev-parse", "HEAD~2"});
  const QString format = git(work, {"rev-parse", "HEAD~1"});
  if (!commit(work, ".git-blame-ignore-revs", format) ||
      !commit(work, "src/app.cpp", "int status = 3;  <img src=x>")) {
    return false;
  }
  // A line changed in place, so the comparison shows changed words.
  QFile file(work + "/src/app.cpp");
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("int main_window = 1;\nint rail = 2;  // 界面的侧栏\n"
                            "int status = 3;  <img src=x>\n")
                 .toUtf8());
  file.close();
  return historyOk(git(work, {"commit", "-q", "-am", "Rename the window"}));
}

}  // namespace

int renderHistoryDialogs(const QString& folder, const char* theme, const char* language) {
  int failures = 0;
  for (const char* name : {"blame", "compare", "file-history"}) {
    QTemporaryDir dir;
    QString base;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !makeHistoryRepo(work, base)) {
      std::fprintf(stderr, "could not make the repository for %s\n", name);
      ++failures;
      continue;
    }
    FakeHost host;
    Services services;
    services.Git =
        service::Git::NewGit(nullptr, nullptr, {}, service::DefaultGitParts(nullptr, nullptr, {}));
    auto app = New(&host, "dev", false, true, services);
    app->settings.Theme = theme;
    app->settings.Motion = "off";
    app->Navigate("/workbench");
    app->gitRecentLoaded = true;
    app->openRepo(work.toStdString());
    while (host.Drain() > 0) {
    }
    const std::string what = name;
    if (what == "blame") {
      app->openBlameRev("src/app.cpp", "");
    } else if (what == "compare") {
      app->markCompareBase(base.toStdString(), "");
      app->openCompareWith("HEAD", "HEAD");
      app->toastMsg.clear();
    } else {
      app->showFileHistory("src/app.cpp");
    }
    while (host.Drain() > 0) {
    }
    if (what == "compare") {
      // The source file, where a line changed in place.
      for (size_t i = 0; i < app->compareFiles.size(); ++i) {
        if (app->compareFiles[i].Path == "src/app.cpp") app->selectCompareFile(int(i));
      }
      while (host.Drain() > 0) {
      }
    }
    WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 820);
    view.show();
    for (int i = 0; i < 3; ++i) {
      view.sync();
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
    }
    const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(folder, name, theme, language);
    if (!view.grab().save(file)) {
      std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
      ++failures;
    } else {
      std::printf("%s\n", file.toLocal8Bit().constData());
    }
  }
  return failures;
}

}  // namespace larkspire::views
