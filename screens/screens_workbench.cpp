// The workbench's screenshots over real repositories opened through the real
// Git service: changes staged, changed, added, deleted and untracked, and a
// second repository stopped in a merge conflict.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "service/git.h"
#include "views/app.h"
#include "views/fake_host.h"
#include "screens_repo.h"
#include "views/ui/window_view.h"

namespace larkspire::views {
namespace {

bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// A repository with a mix of changes on every side.
bool makeChanges(const QString& work) {
  bool good = !git(QFileInfo(work).absolutePath(), {"init", "-q", "-b", "main", work}).isNull();
  for (const char* file : {"README.md", "docs/guide.md", "docs/old-notes.md", "src/views/app.cpp",
                           "src/views/app.h", "src/views/ui/window_view.cpp",
                           "src/service/git/status.cpp"}) {
    good = good && commit(work, file, QStringLiteral("Add %1").arg(file));
  }
  if (!good) return false;
  good = write(work + "/README.md", "# Larkspire\n\nA workbench for Git repositories.\n") &&
         write(work + "/src/views/ui/queue_card.cpp", "// the queue card\n") &&
         !git(work, {"add", "--", "README.md", "src/views/ui/queue_card.cpp"}).isNull() &&
         write(work + "/src/views/app.cpp", "// the window state\nint answer = 42;\n") &&
         write(work + "/src/service/git/status.cpp", "// porcelain v2\n") &&
         QFile::remove(work + "/docs/old-notes.md") &&
         write(work + "/src/views/changes_pane.cpp", "// the changes pane\n") &&
         write(work + "/notes/todo.txt", "stage one line\n");
  return good;
}

// A repository stopped in a merge with two conflicted files.
bool makeConflict(const QString& work) {
  bool good = !git(QFileInfo(work).absolutePath(), {"init", "-q", "-b", "main", work}).isNull() &&
              commit(work, "src/config.toml", "Add the configuration") &&
              commit(work, "src/main.cpp", "Add the entry point") &&
              !git(work, {"switch", "-q", "-c", "topic"}).isNull() &&
              commit(work, "src/config.toml", "Raise the limit") &&
              commit(work, "src/main.cpp", "Log the start") &&
              !git(work, {"switch", "-q", "main"}).isNull() &&
              commit(work, "src/config.toml", "Lower the limit") &&
              commit(work, "src/main.cpp", "Log the stop") &&
              write(work + "/README.md", "changed while merging\n");
  if (!good) return false;
  git(work, {"merge", "-q", "topic"});  // fails with the conflicts, as wanted
  return true;
}

struct Shot {
  const char* name;
  bool conflict = false;
  bool tree = false;
  const char* search = "";
  int width = 1300;
  bool drawer = false;
};

}  // namespace

int renderWorkbench(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString changes = dir.path() + "/larkspire";
  const QString conflict = dir.path() + "/payments";
  if (!dir.isValid() || !makeChanges(changes) || !makeConflict(conflict)) {
    std::fprintf(stderr, "could not make the repositories for the workbench screens\n");
    return 1;
  }
  const Shot shots[] = {
      {"workbench-flat"},
      {"workbench-tree", false, true},
      {"workbench-filter-empty", false, false, "no-such-path"},
      {"workbench-conflict", true},
      {"workbench-narrow", false, false, "", 860, true},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    FakeHost host;
    Services services;
    services.Git = service::Git::NewGit(nullptr, nullptr, {},
                                        service::DefaultGitParts(nullptr, nullptr, {}));
    auto app = New(&host, "dev", false, true, services);
    app->settings.Theme = theme;
    app->Navigate("/workbench");
    app->gitRecentLoaded = true;
    app->gitTreeMode = shot.tree;
    app->openRepo((shot.conflict ? conflict : changes).toStdString());
    host.Drain();
    app->showWorkbenchTab(1);
    host.Drain();
    if (*shot.search) app->setGitSearch(shot.search);
    if (!*shot.search && app->gitSelected < 0) app->selectFirstGitRow();
    host.Drain();
    WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(shot.width, 820);
    view.show();
    view.sync();
    if (shot.drawer) {
      app->queueOpen = true;
      view.sync();
    }
    QApplication::processEvents();
    view.sync();
    QApplication::processEvents();
    const QString file =
        QStringLiteral("%1/%2-%3-%4.png").arg(folder, shot.name, theme, language);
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
