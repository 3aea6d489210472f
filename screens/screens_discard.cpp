// Throwing work away, over a real repository opened through the real Git
// service: the commit bar's undo notice after a discard of one file, of
// several, and after restoring several files from a stash; and the
// confirmations of a discard, of every unstaged change, of a partial stash
// and of restoring a file of a commit.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/window/window_view.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

bool discardWrite(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

bool discardOk(const QString& out) {
  return !out.isNull();
}

// Three files committed, a stash changing them, and each changed again in
// the work tree.
bool makeDiscardRepo(const QString& root, const QString& work) {
  bool good = discardOk(git(root, {"init", "-q", "-b", "main", work})) &&
              discardOk(git(work, {"config", "user.name", "Ada"})) &&
              discardOk(git(work, {"config", "user.email", "ada@example.com"})) &&
              commit(work, "src/views/app_discard.cpp", "Discard files with a snapshot first") &&
              commit(work, "src/views/app_restore.cpp", "Restore a file from a stash") &&
              commit(work, "README.md", "Describe the recovery snapshots");
  good = good && discardWrite(work + "/src/views/app_discard.cpp", "// stashed\n") &&
         discardWrite(work + "/src/views/app_restore.cpp", "// stashed\n") &&
         discardWrite(work + "/README.md", "# stashed\n") &&
         discardOk(git(work, {"stash", "push", "-q", "-m", "Try the undo notice"}));
  return good && discardWrite(work + "/src/views/app_discard.cpp", "// mine\nint kept = 1;\n") &&
         discardWrite(work + "/src/views/app_restore.cpp", "// mine\n") &&
         discardWrite(work + "/README.md", "# Larkspire\n\nEvery discard can be undone.\n");
}

// The keys of the change rows of these paths.
std::set<std::string> rowKeys(const App& app, std::initializer_list<const char*> paths) {
  std::set<std::string> keys;
  for (const workbenchRow& r : app.gitRows) {
    for (const char* p : paths) {
      if (r.file() && r.Path == p) keys.insert(r.key());
    }
  }
  return keys;
}

struct DiscardShot {
  const char* name;
  std::function<void(App&, FakeHost&)> arrange;
  bool bar = false;  // the commit bar alone too, at twice the density
};

}  // namespace

int renderDiscard(const QString& folder, const char* theme, const char* language) {
  const DiscardShot shots[] = {
      {"discard-notice",
       [](App& a, FakeHost& h) {
         a.discardFiles({"README.md"});
         drain(h);
       },
       true},
      {"discard-notice-batch",
       [](App& a, FakeHost& h) {
         a.setGitChosen(rowKeys(a, {"README.md", "src/views/app_discard.cpp"}));
         a.discardSelectedChanges();
         a.confirmAccept();
         drain(h);
       },
       true},
      {"discard-notice-restore",
       [](App& a, FakeHost& h) {
         a.restoreStashFiles(
             "stash@{0}", {"README.md", "src/views/app_discard.cpp", "src/views/app_restore.cpp"});
         drain(h);
       },
       true},
      {"discard-confirm-one",
       [](App& a, FakeHost&) { a.requestDiscard("src/views/app_discard.cpp"); }},
      {"discard-confirm-many",
       [](App& a, FakeHost&) {
         a.setGitChosen(rowKeys(a, {"README.md", "src/views/app_discard.cpp"}));
         a.requestDiscard("");
       }},
      {"discard-confirm-unstaged",
       [](App& a, FakeHost&) {
         a.requestDiscardUnstaged();
         // as with two conflicted files left out
         auto asked = *a.confirming<workbench::ConfirmDiscardUnstaged>();
         asked.conflicts = 2;
         a.requestConfirm(std::move(asked));
       }},
      {"discard-confirm-stash-selection",
       [](App& a, FakeHost& h) {
         a.selectPath("src/views/app_discard.cpp");
         a.loadGitDiff();
         drain(h);
         a.stashHunk(0);
       }},
      {"discard-confirm-restore-commit",
       [](App& a, FakeHost&) {
         a.requestRestoreCommitFile("0123456789abcdef", "src/views/app_restore.cpp");
       }},
  };
  int failures = 0;
  for (const DiscardShot& shot : shots) {
    QTemporaryDir dir;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !makeDiscardRepo(dir.path(), work)) {
      std::fprintf(stderr, "could not make the repository for %s\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    app->showWorkbenchTab(WorkbenchTab::Changes);
    drain(host);

    WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 820);
    view.show();
    view.sync();
    drain(host);
    shot.arrange(*app, host);
    app->clearToast();  // the toast is not what these pictures show
    settle(view, host);
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
    if (shot.bar && !saveCommitBarShot(view, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
