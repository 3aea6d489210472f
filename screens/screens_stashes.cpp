// The Stashes tab over a real repository: the create form, the stash list
// and a worktree; the stash detail with a hunk restore's outcome; the hunk
// picker; the branch-from-stash modal; a hunk restore refused because the
// line it changes was edited since (nothing written, nothing to resolve).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {
namespace {

// Null, not empty, marks a failed command: the quiet ones used here succeed without printing
// anything.
bool stashOk(const QString& out) {
  return !out.isNull();
}

// Twenty numbered lines in notes.txt, three stashes (one with a message of
// two lines and markup, one of right-to-left text), a worktree, and the
// work tree changed again.
bool makeStashes(const QString& root, const QString& work) {
  if (!stashOk(git(root, {"init", "-q", "-b", "main", work})) ||
      !stashOk(git(work, {"config", "user.name", "Ada Lovelace"})) ||
      !stashOk(git(work, {"config", "user.email", "ada@example.com"}))) {
    return false;
  }
  QString lines;
  for (int i = 1; i <= 20; ++i) lines += QStringLiteral("line %1\n").arg(i);
  auto write = [&](const QString& name, const QString& text) {
    QFile f(work + "/" + name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    return true;
  };
  if (!write("notes.txt", lines) || !stashOk(git(work, {"add", "notes.txt"})) ||
      !stashOk(git(work, {"commit", "-q", "-m", "notes"}))) {
    return false;
  }
  const QString messages[] = {QStringLiteral("Sketch the parser"),
                              QStringLiteral("<b>bold</b> first line\nsecond line"),
                              QStringLiteral("ملاحظات الإصدار")};
  int n = 0;
  for (const QString& m : messages) {
    QString t = lines;
    t.replace(QStringLiteral("line 2\n"), QStringLiteral("line 2 edited %1\n").arg(n));
    t.replace(QStringLiteral("line 18\n"), QStringLiteral("line 18 edited %1\n").arg(n));
    // The untracked file goes into the stash through -u, and the push puts the work tree back at
    // the commit, so the next round starts from the same text. Git lists the newest stash first:
    // the right-to-left message ends as stash@{0}.
    if (!write("notes.txt", t) || !write(QStringLiteral("new%1.txt").arg(n), "new\n") ||
        !stashOk(git(work, {"stash", "push", "-q", "-u", "-m", m}))) {
      return false;
    }
    ++n;
  }
  // The worktree lies beside the repository inside the temporary directory, so it is removed along
  // with it. The tail line is written last, since a later stash push would have swept it up.
  return stashOk(git(work, {"worktree", "add", "-q", "-b", "hotfix", work + "-hotfix"})) &&
         write("notes.txt", lines + "tail\n");
}

struct StashShot {
  const char* name;
  std::function<void(App&, FakeHost&)> arrange;
};

}  // namespace

// One repository serves the whole run, so later shots see what an earlier one wrote to it, though
// each gets a new app. Returns 1 when the repository cannot be made, else the number of failed
// shots.
int renderStashes(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/larkspire";
  if (!dir.isValid() || !makeStashes(dir.path(), work)) {
    std::fprintf(stderr, "could not make the stash repository\n");
    return 1;
  }
  const StashShot shots[] = {
      {"stashes-list",
       [](App& a, FakeHost&) {
         a.gitStashMessage = "Half-done settings page";
         a.gitStashIncludeUntracked = true;
       }},
      {"stashes-outcome",
       [](App& a, FakeHost& host) {
         a.openStashHunks(a.gitStashes[0].Ref, "notes.txt");
         // The drain lets the requested hunks arrive before a choice is set on them.
         drain(host);
         a.stashHunksChosen = {true, false};
         a.requestRestoreStashHunks();
         a.confirmAccept();
         drain(host);
         a.gitStashFileChosen.assign(a.gitStashFiles.size(), true);
       }},
      {"stashes-hunks",
       [](App& a, FakeHost& host) {
         a.openStashHunks(a.gitStashes[0].Ref, "notes.txt");
         drain(host);
       }},
      {"stashes-branch",
       [](App& a, FakeHost&) {
         a.openStashBranch();
         a.stashBranchName = "feature/parser";
       }},
      // Last: it edits the work tree the shots share.
      {"stashes-hunk-refused",
       [](App& a, FakeHost& host) {
         QString lines;
         for (int i = 1; i <= 20; ++i) lines += QStringLiteral("line %1\n").arg(i);
         lines.replace(QStringLiteral("line 2\n"), QStringLiteral("line two, edited since\n"));
         QFile f(QString::fromStdString(a.gitRepo->Root) + "/notes.txt");
         if (f.open(QIODevice::WriteOnly)) f.write(lines.toUtf8());
         // Closed before the restore starts, so that Git reads the full text and none of it is
         // still buffered.
         f.close();
         a.openStashHunks(a.gitStashes[0].Ref, "notes.txt");
         drain(host);
         a.stashHunksChosen = {true, false};
         a.requestRestoreStashHunks();
         a.confirmAccept();
       }},
  };
  int failures = 0;
  for (const StashShot& shot : shots) {
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    app->showWorkbenchTab(WorkbenchTab::Stashes);
    drain(host);
    app->askOnShownRepo(worktrees::Reload{});
    drain(host);
    // Several arrange steps index gitStashes[0], so they must not run on an empty list; fewer than
    // three stashes would also draw an incomplete one.
    if (app->gitStashes.size() < 3) {
      std::fprintf(stderr, "%s: the stashes did not load\n", shot.name);
      ++failures;
      continue;
    }
    shot.arrange(*app, host);
    drain(host);
    app->clearToast();
    if (!saveWindowShot(*app, host, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
