// The batch pictures over a real repository: the status bar's notice of an
// interrupted batch, the batch result with failures (a lock among them),
// skips and done paths, and the lock confirmation with seven lock files.

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <utility>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

// Renders three pictures, each over its own temporary repository with two commits and one line
// appended but not committed. No batch is run and no lock file is created: a journal, an outcome
// or a list of locks is made up in memory and handed to the app before the window is saved. The
// name selects the case, and a name that matches neither of the first two tests falls through to
// the lock confirmation. Failures are counted, and the loop goes on.
bool makeBatchRepo(const QString& work) {
  if (!QDir().mkpath(work) || git(work, {"init", "-q", "-b", "main", work}).isNull() ||
      !commit(work, "src/app.cpp", "int window = 1;") ||
      !commit(work, "README.md", "Stage, write a message, commit.")) {
    return false;
  }
  QFile file(work + "/src/app.cpp");
  if (!file.open(QIODevice::Append)) return false;
  file.write("int rail = 2;\n");
  return true;
}

// Builds 33 paths: 6 failed, 3 skipped and 24 done. The reason maps are keyed by the same strings
// as the lists, so a path added to Failed or Skipped needs its reason under the identical key.
model::BatchOutcome sampleOutcome(const std::string& repoID) {
  model::BatchOutcome o;
  o.RepoID = repoID;
  o.Action = "stage";
  const std::string locked = "fatal: Unable to create '" + repoID +
                             "/.git/index.lock': File exists.\n\nAnother git "
                             "process seems to be running in this "
                             "repository, e.g. an editor opened by 'git "
                             "commit'. Please make sure all processes are "
                             "terminated then try again.";
  // Names that are hard to display: one is not ASCII, one holds a line break and one has the byte
  // 0xFF, which is not valid UTF-8. The hex escape ends at the dot, since a dot is no hex digit.
  for (const char* path :
       {"src/views/app.cpp", "src/views/app.h", "docs/说明.md", "odd\nname.txt", "raw\xff.bin"}) {
    o.Failed.push_back(path);
    o.FailureReasons[path] = locked;
  }
  o.Failed.push_back("assets/logo.png");
  o.FailureReasons["assets/logo.png"] = "error: insufficient permission for adding an object";
  o.Locked = true;
  o.Skipped = {"build/out.o", "src/merge.cpp", "notes.txt"};
  o.SkipReasons = {{"build/out.o", "missing"}, {"src/merge.cpp", "conflict"}, {"notes.txt", "x"}};
  for (int i = 0; i < 24; ++i) o.Succeeded.push_back("src/module" + std::to_string(i) + ".cpp");
  return o;
}

}  // namespace

int renderBatch(const QString& folder, const char* theme, const char* language) {
  int failures = 0;
  for (const char* name : {"batch-interrupted", "batch-result", "batch-locks"}) {
    QTemporaryDir dir;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !makeBatchRepo(work)) {
      std::fprintf(stderr, "could not make the repository for %s\n", name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    const std::string what = name;
    // Empty if no repository is open. The journal and the outcome carry this ID so that they
    // belong to the repository on show.
    const std::string id = app->gitRepo ? app->gitRepo->ID : std::string();
    const base::Time now = base::Time::Now();
    if (what == "batch-interrupted") {
      model::BatchJournal j;
      j.ID = "1765900000000000000";
      j.RepoID = id;
      for (int i = 0; i < 12; ++i) {
        const std::string path = "src/f" + std::to_string(i) + ".cpp";
        j.Paths.push_back(path);
        // Paths 0 to 4 are done and 5 to 11 are pending, so the batch stopped after 5 of 12.
        j.Status[path] = i < 5 ? "succeeded" : "pending";
      }
      app->pendingBatch = j;
    } else if (what == "batch-result") {
      // The outcome has to be in place before the details are opened on it.
      FrameworkFixture::putBatchOutcome(*app, sampleOutcome(id));
      app->openBatchDetails();
    } else {
      const char* rels[] = {"index.lock",
                            "HEAD.lock",
                            "ORIG_HEAD.lock",
                            "refs/heads/main.lock",
                            "refs/heads/feature/界面.lock",
                            "refs/remotes/origin/main.lock",
                            "packed-refs.lock"};
      views::workbench::ConfirmClearGitLocks clear;
      // Tripled for each file, giving ages of 2, 6, 18, 54, 162, 486 and 1458 minutes: from
      // moments ago to a little over a day.
      int minutes = 2;
      for (const char* rel : rels) {
        clear.locks.push_back({rel, now.Add(-std::chrono::minutes(minutes)), 0});
        minutes *= 3;
      }
      app->requestConfirm(std::move(clear));
    }
    if (!saveWindowShot(*app, host, {1300, 820}, folder, name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
