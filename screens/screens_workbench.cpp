// The workbench's screenshots over real repositories opened through the real
// Git service: changes staged, changed, added, deleted and untracked, and a
// second repository stopped in a merge conflict.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "screens_repo.h"
#include "screens_window.h"
#include "service/git.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// Creates missing parent folders first, because QFile does not make them. An existing file is
// emptied, so this serves both to add a file and to change one; a short write counts as failure.
bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// A repository with a mix of changes on every side.
bool makeChanges(const QString& work) {
  // A null result from git() is taken as failure, so empty output still passes. It runs in the
  // parent folder because init itself creates work, and -b main fixes the branch name whatever the
  // user's git settings say.
  bool good = !git(QFileInfo(work).absolutePath(), {"init", "-q", "-b", "main", work}).isNull();
  for (const char* file :
       {"README.md", "docs/guide.md", "docs/old-notes.md", "src/views/app.cpp", "src/views/app.h",
        "src/views/ui/window_view.cpp", "src/service/git/status.cpp"}) {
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
  // Both branches commit to the same two files after their common start, which is what stops the
  // merge. topic has to fork before main gets its own edits. README.md is in none of these
  // commits, so it is untracked beside the conflicts.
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

// A repository with one source file reworked in several places: changed
// words inside lines, lines added and removed, a long line and a tab.
bool makeDiff(const QString& work) {
  // With git's default three lines of context, more than six unchanged lines between two changes
  // split them into separate hunks. Seven lie between the retry loop's last change and the new
  // case, and fourteen between that case and the greeting, which gives three hunks.
  const QByteArray before =
      "#include <string>\n\n"
      "// Retries a request until it succeeds or the budget runs out.\n"
      "int retry(int attempts, int delayMs) {\n"
      "  int waited = 0;\n"
      "  for (int i = 0; i < attempts; ++i) {\n"
      "    if (send()) return i;\n"
      "    waited += delayMs;\n"
      "  }\n"
      "  return -1;\n"
      "}\n\n"
      "std::string label(int code) {\n"
      "\tswitch (code) {\n"
      "\t\tcase 0: return \"ok\";\n"
      "\t\tdefault: return \"failed\";\n"
      "\t}\n"
      "}\n\n"
      "// Unchanged helpers below keep the hunks apart.\n"
      "int one() { return 1; }\nint two() { return 2; }\nint three() { return 3; }\n"
      "int four() { return 4; }\nint five() { return 5; }\nint six() { return 6; }\n"
      "int seven() { return 7; }\nint eight() { return 8; }\n\n"
      "const char* kGreeting = \"hello\";\n";
  // The diff-find shot searches for "waited", so the loop has to keep that word: the unified diff
  // holds it on one context line, one removed line and two added ones.
  const QByteArray after =
      "#include <string>\n\n"
      "// Retries a request until it succeeds or the deadline passes.\n"
      "int retry(int attempts, int backoffMs) {\n"
      "  int waited = 0;\n"
      "  for (int i = 0; i < attempts; ++i) {\n"
      "    if (send()) return i;\n"
      "    waited += backoffMs * (i + 1);\n"
      "    if (waited > kDeadlineMs) break;\n"
      "  }\n"
      "  return -1;\n"
      "}\n\n"
      "std::string label(int code) {\n"
      "\tswitch (code) {\n"
      "\t\tcase 0: return \"ok\";\n"
      "\t\tcase 1: return \"retrying\";\n"
      "\t\tdefault: return \"failed\";\n"
      "\t}\n"
      "}\n\n"
      "// Unchanged helpers below keep the hunks apart.\n"
      "int one() { return 1; }\nint two() { return 2; }\nint three() { return 3; }\n"
      "int four() { return 4; }\nint five() { return 5; }\nint six() { return 6; }\n"
      "int seven() { return 7; }\nint eight() { return 8; }\n\n"
      "const char* kGreeting = \"hello, \u4e16\u754c\";\n";
  // Both files are committed in their first form and then overwritten without an add, so both
  // changes stay unstaged.
  return !git(QFileInfo(work).absolutePath(), {"init", "-q", "-b", "main", work}).isNull() &&
         write(work + "/src/retry.cpp", before) &&
         write(work + "/docs/guide.md", "# Courier\n\nRetries a send.\n") &&
         !git(work, {"add", "-A"}).isNull() &&
         !git(work, {"commit", "-q", "-m", "Add the retry loop"}).isNull() &&
         write(work + "/src/retry.cpp", after) &&
         write(work + "/docs/guide.md",
               "# Courier\n\nRetries a send with a growing pause.\n\n- `attempts`: how often\n");
}

// A repository whose new files carry names a careless view would draw
// wrongly: a right-to-left override, a line feed, a byte that is not UTF-8,
// and a Chinese name that must stay as it is.
bool makeHostileNames(const QString& work) {
  if (git(QFileInfo(work).absolutePath(), {"init", "-q", "-b", "main", work}).isNull() ||
      !commit(work, "README.md", "Start")) {
    return false;
  }
  // The paths stay byte strings because one name holds the byte 0xFF, which a trip through QString
  // would not preserve.
  const std::string root = work.toStdString() + "/";
  for (const char* name :
       {"invoice-\u202Etxt.exe", "release\nnotes.md", "legacy-\xFF.txt", "\u6587\u6863.md"}) {
    std::ofstream out(root + name);
    out << "payload\n";
    // A failed open leaves the stream in a failed state through the write, so this one check
    // covers both.
    if (!out) return false;
  }
  return true;
}

// The defaults describe the plain changes screen at full width, so a shot names only what differs
// from it.
struct Shot {
  const char* name;
  bool conflict = false;
  bool tree = false;
  // Empty means no filter. It is dereferenced without a null check, so it must not be null, unlike
  // diffPath and find.
  const char* search = "";
  int width = 1300;
  bool drawer = false;
  const char* diffPath = nullptr;  // the diff repository's file to select
  bool split = false;
  const char* find = nullptr;  // a query in the open find bar
  bool hostile = false;        // the repository of hostile names
  bool switched = false;       // drawn first in the other language, then switched
};

}  // namespace

// Returns how many pictures could not be saved, or 1 when the repositories could not be made.
int renderWorkbench(const QString& folder, const char* theme, const char* language) {
  // Its folder is removed on return, so it has to outlive the loop: every shot opens one of the
  // repositories made here once.
  QTemporaryDir dir;
  const QString changes = dir.path() + "/larkspire";
  const QString conflict = dir.path() + "/payments";
  const QString diff = dir.path() + "/courier";
  const QString hostile = dir.path() + "/hostile";
  if (!dir.isValid() || !makeChanges(changes) || !makeConflict(conflict) || !makeDiff(diff) ||
      !makeHostileNames(hostile)) {
    std::fprintf(stderr, "could not make the repositories for the workbench screens\n");
    return 1;
  }
  const Shot shots[] = {
      {"workbench-flat"},
      {"workbench-tree", false, true},
      {"workbench-filter-empty", false, false, "no-such-path"},
      {"workbench-conflict", true},
      {"workbench-narrow", false, false, "", 860, true},
      {.name = "diff-unified", .diffPath = "src/retry.cpp"},
      {.name = "diff-split", .diffPath = "src/retry.cpp", .split = true},
      {.name = "diff-find", .diffPath = "src/retry.cpp", .find = "waited"},
      {.name = "diff-markdown", .diffPath = "docs/guide.md"},
      {.name = "hostile-names", .diffPath = "invoice-\u202Etxt.exe", .hostile = true},
      {.name = "language-switched", .switched = true},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    // Declared before the app, which keeps its address, so that it is destroyed after the app.
    FakeHost host;
    Services services;
    services.Git =
        service::Git::NewGit(nullptr, nullptr, {}, service::DefaultGitParts(nullptr, nullptr, {}));
    auto app = New(&host, "dev", false, true, services);
    FrameworkFixture::settings(*app).Theme = theme;
    app->Navigate("/workbench");
    app->gitRecentLoaded = true;
    app->gitTreeMode = shot.tree;
    app->gitDiffSplit = shot.split;
    // hostile is tested first because the hostile-names shot also sets diffPath; the other order
    // would look for its file in the diff repository.
    const QString& repo = shot.hostile    ? hostile
                          : shot.diffPath ? diff
                          : shot.conflict ? conflict
                                          : changes;
    app->openRepo(repo.toStdString());
    host.Drain();
    app->showWorkbenchTab(WorkbenchTab::Changes);
    host.Drain();
    // A null diffPath ends the loop at once. There is no break, so if a path had two rows, the
    // last would stay chosen.
    for (size_t i = 0; shot.diffPath && i < app->gitRows.size(); ++i) {
      if (app->gitRows[i].file() && app->gitRows[i].Path == shot.diffPath) {
        app->chooseGitRow(static_cast<int>(i));
      }
    }
    host.Drain();
    if (shot.find) {
      app->openDiffFind();
      app->setDiffFindQuery(shot.find);
    }
    if (*shot.search) app->setGitSearch(shot.search);
    // Keeps the row a diff shot has chosen, and selects nothing when a filter is set.
    if (!*shot.search && app->gitSelected < 0) app->selectFirstGitRow();
    host.Drain();
    WindowView view(*app);
    // Has to be set before show(), which then lays the window out without putting it on the
    // screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(shot.width, 820);
    view.show();
    if (shot.switched) {
      // A window a user has open while switching the language in settings.
      const std::string shown = screensLocale();
      // The locale is shared, so the value is copied first and put back before the final sync;
      // otherwise later shots would be drawn in the wrong language.
      screensLocale() = shown == "en" ? "zh-Hans" : "en";
      view.sync();
      QApplication::processEvents();
      screensLocale() = shown;
    }
    view.sync();
    if (shot.drawer) {
      // Opened after a first sync, so the drawer appears in a window that is already built.
      app->queueOpen = true;
      view.sync();
    }
    QApplication::processEvents();
    // A second round, because the events just handled can change sizes that the first sync worked
    // with.
    view.sync();
    QApplication::processEvents();
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
