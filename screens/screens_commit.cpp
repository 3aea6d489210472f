// The commit bar's screenshots over real repositories opened through the
// real Git service: nothing staged yet, staged files with a message and its
// counter, Amend over a tip that is already pushed, the hint after a commit,
// a commit a hook refused with the banner quoting the hook, the narrow
// window's two rows and a bare repository.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

bool ok(const QString& out) {
  return !out.isNull();
}

// A repository with a pushed history (its upstream at HEAD), two files
// staged and one changed, and a repository identity for the commit check.
bool makeRepo(const QString& root) {
  const QString remote = root + "/origin.git";
  const QString work = root + "/larkspire";
  bool good =
      ok(git(root, {"init", "-q", "--bare", "-b", "main", remote})) &&
      ok(git(root, {"init", "-q", "-b", "main", work})) &&
      ok(git(work, {"config", "user.name", "Ada"})) &&
      ok(git(work, {"config", "user.email", "ada@example.com"})) &&
      commit(work, "src/views/app.cpp", "Add the window state") &&
      commit(work, "README.md", "Describe the everyday loop of staging and committing changes") &&
      commit(
          work, "src/views/commit_bar.cpp",
          "Count the subject of a commit message in characters, as the people reading it count") &&
      ok(git(work, {"remote", "add", "origin", remote})) &&
      ok(git(work, {"push", "-q", "-u", "origin", "main"}));
  return good && write(work + "/src/views/app_commit.cpp", "// the commit\nint made = 1;\n") &&
         write(work + "/README.md", "# Larkspire\n\nStage, write a message, commit.\n") &&
         ok(git(work, {"add", "--", "src/views/app_commit.cpp", "README.md"})) &&
         write(work + "/src/views/app.cpp", "// the window state, changed\n");
}

struct Shot {
  const char* name;
  const char* message = "";
  bool amend = false;
  bool commitFirst = false;  // make a commit through the bar first
  bool bare = false;
  bool hookRefuses = false;  // a pre-commit hook that prints why and fails
  int width = 1300;
};

// A pre-commit hook that refuses as a linter would, saying more than the
// banner quotes.
bool refusingHook(const QString& work) {
  const QString path = work + "/.git/hooks/pre-commit";
  QByteArray script = "#!/bin/sh\necho 'lint: src/views/app_commit.cpp:2: trailing whitespace'\n";
  for (int i = 3; i <= 12; ++i) {
    script += "echo 'lint: src/views/app_commit.cpp:" + QByteArray::number(i) +
              ": line longer than 100 characters'\n";
  }
  script += "exit 1\n";
  return write(path, script) &&
         QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

}  // namespace

int renderCommitBar(const QString& folder, const char* theme, const char* language) {
  const Shot shots[] = {
      {.name = "commit-empty"},
      {.name = "commit-ready",
       .message = "Show the commit bar under the working row\n\nIt counts the subject in "
                  "characters."},
      {.name = "commit-amend", .amend = true},
      {.name = "commit-undo", .message = "Stage the commit bar's files", .commitFirst = true},
      {.name = "commit-hook",
       .message = "Stage the commit bar's files",
       .commitFirst = true,
       .hookRefuses = true},
      {.name = "commit-compact", .message = "Lay the bar out in two rows", .width = 860},
      {.name = "commit-bare", .bare = true},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    QTemporaryDir dir;
    if (!dir.isValid() || !makeRepo(dir.path())) {
      std::fprintf(stderr, "could not make the repository for %s\n", shot.name);
      ++failures;
      continue;
    }
    const QString path = shot.bare ? dir.path() + "/origin.git" : dir.path() + "/larkspire";
    if (shot.hookRefuses && !refusingHook(path)) {
      std::fprintf(stderr, "could not make the hook for %s\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, "");
    app->openRepo(path.toStdString());
    host.Drain();
    app->showWorkbenchTab(shot.bare ? WorkbenchTab::History : WorkbenchTab::Changes);
    host.Drain();

    WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(shot.width, 820);
    view.show();
    view.sync();  // the bar asks for the template and the recent messages
    drain(host);
    if (shot.commitFirst) {
      app->gitCommitMessage = shot.message;
      app->commit();
      drain(host);
      app->clearToast();  // the toast is not what this picture shows
    } else if (*shot.message) {
      app->gitCommitMessage = shot.message;
    }
    if (shot.amend) {
      app->setGitAmend(true);
      drain(host);
    }
    if (!app->gitStatus || app->gitStatus->Changes.empty() || shot.bare) {
      // nothing to select
    } else if (app->gitSelected < 0) {
      app->selectFirstGitRow();
      drain(host);
    }
    // The bar asks again for what a commit made old (the recent messages).
    view.sync();
    drain(host);
    view.sync();
    QApplication::processEvents();
    view.sync();
    QApplication::processEvents();
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
    // The bar alone at twice the density, to judge its details.
    if (!saveCommitBarShot(view, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
