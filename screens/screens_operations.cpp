// Operations in progress over real repositories: an interactive rebase
// stopped at step 3 of 7 with its plan, a merge with two conflicted files,
// a bisect, a bare repository's notice and the reword modal.

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

const char* const kSubjects[] = {
    "Read the settings file once",  "Add the parser's error type",  "Parse quoted names",
    "Keep blank lines in messages", "Fix the off-by-one in paging", "fixup! Parse quoted names",
    "Name the worker threads",      "Drop the unused cache",
};

// main with a base commit and the subjects above, one file each.
bool makeLine(const QString& work, int count) {
  if (git(QFileInfo(work).path(), {"init", "-q", "-b", "main", work}).isNull()) {
    return false;
  }
  if (!commit(work, "README.md", "Start the project")) return false;
  for (int i = 0; i < count; ++i) {
    if (!commit(work, QStringLiteral("src/part%1.txt").arg(i), kSubjects[i % 8])) return false;
  }
  return true;
}

bool makeMerge(const QString& work) {
  if (!makeLine(work, 1)) return false;
  git(work, {"checkout", "-q", "-b", "feature/paging"});
  if (!commit(work, "src/part0.txt", "Page by 50") ||
      !commit(work, "README.md", "Say how to page")) {
    return false;
  }
  git(work, {"checkout", "-q", "main"});
  if (!commit(work, "src/part0.txt", "Page by 100") || !commit(work, "README.md", "Say more")) {
    return false;
  }
  git(work, {"merge", "-q", "feature/paging"});  // stops on the two conflicts
  return true;
}

struct OpShot {
  const char* name;
  std::function<bool(const QString&)> prepare;
  std::function<void(App&, FakeHost&, const QString&)> arrange;
};

}  // namespace

int renderOperations(const QString& folder, const char* theme, const char* language) {
  const OpShot shots[] = {
      // The plan starts with Git's stop before the first entry: step 3 of 7
      // is the second of the six commits.
      {"operations-rebase", [](const QString& w) { return makeLine(w, 6); },
       [](App& a, FakeHost& host, const QString& w) {
         a.requestInteractiveRebase({git(w, {"rev-parse", "HEAD~6"}).toStdString()});
         a.confirmAccept();
         drain(host);
         a.setRebaseTodo(1, "edit");
         drain(host);
         a.continueOperation();
         drain(host);
       }},
      {"operations-merge", makeMerge, [](App&, FakeHost&, const QString&) {}},
      {"operations-bisect", [](const QString& w) { return makeLine(w, 8); },
       [](App& a, FakeHost& host, const QString& w) {
         a.runStartBisect(git(w, {"rev-parse", "HEAD"}).toStdString());
         drain(host);
         a.bisectMarkRev(git(w, {"rev-parse", "HEAD~8"}).toStdString(), "good");
         drain(host);
       }},
      {"operations-bare",
       [](const QString& w) {
         return makeLine(w + "-src", 2) &&
                !git(w + "-src", {"clone", "-q", "--bare", w + "-src", w}).isNull();
       },
       [](App&, FakeHost&, const QString&) {}},
      {"operations-reword", [](const QString& w) { return makeLine(w, 3); },
       [](App& a, FakeHost&, const QString& w) {
         a.openCommitReword(git(w, {"rev-parse", "HEAD~1"}).toStdString(), kSubjects[1]);
         a.rebaseRewordText = "Add the parser's error type\n\nIt names the line and column.";
       }},
  };
  int failures = 0;
  for (const OpShot& shot : shots) {
    QTemporaryDir dir;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !shot.prepare(work)) {
      std::fprintf(stderr, "%s: could not make the repository\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    shot.arrange(*app, host, work);
    drain(host);
    app->clearToast();
    if (!saveWindowShot(*app, host, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
