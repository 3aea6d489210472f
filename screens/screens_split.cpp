// The split-commit composer over real repositories: the HEAD commit with
// every row ticked, so the remainder warning shows, and the result panel
// after a split at a rebase's edit stop.

#include <QFile>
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

// Missing parent directories are made first, since QFile does not create them. The byte count is
// compared with the content's size, so a short write counts as a failure.
bool write(const QString& work, const QString& rel, const QByteArray& content) {
  const QString path = work + "/" + rel;
  if (!QFileInfo(path).dir().exists() && !QFileInfo(path).dir().mkpath(".")) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(content) == content.size();
}

QByteArray parser(bool changed) {
  QByteArray s;
  for (int i = 1; i <= 60; ++i) {
    s += QByteArray("  int step") + QByteArray::number(i) + " = read(" + QByteArray::number(i) +
         ");";
    if (changed && (i == 4 || i == 30 || i == 55)) s += "  // quoted names";
    s += "\n";
  }
  return s;
}

// Start, then the commit to split: three hunks of one file, a binary file,
// a rename and a new file whose name holds a right-to-left override.
bool makeSplit(const QString& work) {
  if (git(QFileInfo(work).path(), {"init", "-q", "-b", "main", work}).isNull()) return false;
  // The picture's bytes contain NULs, so its length is passed (8 + 3 + 3 = 14): without it the
  // array would end at the first NUL and lose the part that differs between the two commits.
  if (!write(work, "src/parser.cpp", parser(false)) ||
      !write(work, "assets/logo.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0one", 14)) ||
      !write(work, "README.md", "# Parser\n")) {
    return false;
  }
  git(work, {"add", "-A"});
  git(work, {"commit", "-q", "-m", "Start the parser"});
  if (!write(work, "src/parser.cpp", parser(true)) ||
      !write(work, "assets/logo.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0two", 14)) ||
      !write(work, "notes/todo\xe2\x80\xaetxt.md", "- quoted names\n")) {
    return false;
  }
  // Git moves only a tracked file, hence the first commit above; the content stays untouched, so
  // this is an exact rename.
  git(work, {"mv", "README.md", "PARSER.md"});
  git(work, {"add", "-A"});
  return !git(work, {"commit", "-q", "-m", "Parse quoted names and tidy the docs"}).isNull();
}

struct SplitShot {
  const char* name;
  std::function<bool(const QString&)> prepare;
  std::function<void(App&, FakeHost&)> arrange;
};

}  // namespace

int renderSplit(const QString& folder, const char* theme, const char* language) {
  const SplitShot shots[] = {
      {"split-composer", makeSplit,
       [](App& a, FakeHost& host) {
         a.requestSplitCommit(a.gitStatus ? a.gitStatus->Head : std::string());
         drain(host);
         int n = 0;
         // Only tickable rows advance n, so the second argument runs 0, 1, 0, 1 over them whatever
         // other rows lie between.
         for (size_t r = 0; r < a.splitRows.size(); ++r) {
           if (splitRowTickable(a.splitRows[r])) a.splitToggle(static_cast<int>(r), n++ % 2);
         }
         a.splitMessageDraft = {"Parse quoted names", "Refresh the logo and move the notes"};
       }},
      {"split-result",
       [](const QString& w) {
         return makeSplit(w) && commit(w, "src/later.txt", "Name the worker threads") &&
                !git(w,
                     {"-c", "sequence.editor=sed -i -e 1s/^pick/edit/", "rebase", "-i", "HEAD~2"})
                     .isNull();
       },
       [](App& a, FakeHost& host) {
         a.requestSplitCommit(a.gitStatus ? a.gitStatus->Operation.Stopped : std::string());
         drain(host);
         // These fixed row numbers rely on the rows that makeSplit's commit yields, so a change to
         // its files or hunks can shift them.
         a.splitToggle(1, 0);
         a.splitToggle(4, 1);
         a.splitMessageDraft = {"Parse quoted names", "Refresh the logo"};
         a.runSplitCommit();
         drain(host);
       }},
  };
  int failures = 0;
  for (const SplitShot& shot : shots) {
    // Each shot gets its own repository, as a split rewrites history. Declared before the host and
    // the app, the directory is removed after both are gone.
    QTemporaryDir dir;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !shot.prepare(work)) {
      std::fprintf(stderr, "%s: could not make the repository\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    shot.arrange(*app, host);
    drain(host);
    app->clearToast();
    if (!app->splitOpen) {
      std::fprintf(stderr, "%s: the composer did not open\n", shot.name);
      ++failures;
      continue;
    }
    if (!saveWindowShot(*app, host, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
