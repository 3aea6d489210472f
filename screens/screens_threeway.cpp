// The three-way conflict editor over a real merge in diff3 style: a
// highlighted block in sides longer than the columns show, the jump to a
// block past the shown lines, and the resolved note.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

bool threeWayOk(const QString& out) {
  return !out.isNull();
}

// 2,400 lines of a small program in which ours and theirs change a line
// near the top and one past line 2,100 differently; merged in diff3 style.
QString source(const QString& top, const QString& low) {
  QString text;
  for (int i = 1; i <= 2400; ++i) {
    if (i == 12) {
      text += QStringLiteral("    timeout = %1\n").arg(top);
    } else if (i == 2150) {
      text += QStringLiteral("    retries = %1\n").arg(low);
    } else {
      text += QStringLiteral("    step_%1(ctx)  # 第 %1 步\n").arg(i);
    }
  }
  return text;
}

bool makeConflict(const QString& root, const QString& work) {
  auto write = [&](const QString& name, const QString& text) {
    QFile f(work + "/" + name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    return true;
  };
  return threeWayOk(git(root, {"init", "-q", "-b", "main", work})) &&
         threeWayOk(git(work, {"config", "user.name", "Ada Lovelace"})) &&
         threeWayOk(git(work, {"config", "user.email", "ada@example.com"})) &&
         threeWayOk(git(work, {"config", "merge.conflictStyle", "diff3"})) &&
         write("pipeline.py", source("30", "3")) && write("notes.txt", "notes\n") &&
         threeWayOk(git(work, {"add", "."})) &&
         threeWayOk(git(work, {"commit", "-q", "-m", "base"})) &&
         threeWayOk(git(work, {"checkout", "-q", "-b", "topic"})) &&
         write("pipeline.py", source("45", "5")) &&
         threeWayOk(git(work, {"commit", "-q", "-am", "theirs"})) &&
         threeWayOk(git(work, {"checkout", "-q", "main"})) &&
         write("pipeline.py", source("60", "4")) && write("notes.txt", "notes, edited\n") &&
         threeWayOk(git(work, {"commit", "-q", "-am", "ours"})) &&
         // the merge stops on the conflict, so it reports a failure
         git(work, {"merge", "topic"}).isNull();
}

struct ThreeWayShot {
  const char* name;
  const char* path;
  std::function<void(App&)> arrange;
};

}  // namespace

int renderThreeWay(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/larkspire";
  if (!dir.isValid() || !makeConflict(dir.path(), work)) {
    std::fprintf(stderr, "could not make the three-way repository\n");
    return 1;
  }
  const ThreeWayShot shots[] = {
      {"threeway-block", "pipeline.py",
       [](App& a) { a.threeWayDrafts = {"    timeout = 60  # both agree on a minute"}; }},
      {"threeway-far", "pipeline.py", [](App& a) { a.selectThreeWayBlock(1); }},
      {"threeway-focus", "pipeline.py",
       [](App& a) {
         a.selectThreeWayBlock(1);
         a.threeWayJumpToBlock();
       }},
      {"threeway-resolved", "notes.txt", [](App&) {}},
  };
  int failures = 0;
  for (const ThreeWayShot& shot : shots) {
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    drain(host);
    app->openThreeWay(shot.path);
    drain(host);
    if (!app->threeWayOpen) {
      std::fprintf(stderr, "%s: the three-way editor did not open\n", shot.name);
      ++failures;
      continue;
    }
    shot.arrange(*app);
    drain(host);
    app->clearToast();
    if (!saveWindowShot(*app, host, {1300, 900}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
