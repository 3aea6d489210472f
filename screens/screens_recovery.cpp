// The recovery dialog over a real repository whose snapshot store holds one
// snapshot of each kind (a deleted branch, a dropped stash, a removed file,
// a hard reset's work tree and a discarded hunk), with the patch and the
// work tree or the deleted branch previewed; and the reflog dialog over the same repository.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "screens_window.h"
#include "service/git.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

// Draws five pictures of the recovery and reflog dialogs, each over a repository of its own in a
// temporary folder. Git commands build the commits, then service calls make the losses that leave
// snapshots, and the app opens a dialog, picks a row or filter and is saved. The order of the
// losses fixes the row numbers picked later. A picture that cannot be prepared or saved adds one
// to the returned count and the next is still tried.
bool recoveryScreenOk(const QString& out) {
  return !out.isNull();
}

// Opening write-only truncates, so bytes becomes the whole content, where commit() appends. The
// file closes on return, so a git run afterwards reads all of it.
bool recoveryWrite(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return true;
}

// A few commits on main and an unmerged branch to delete.
bool makeRecoveryRepo(const QString& work) {
  // The folder must exist first because git() uses it as its working directory. The branch leaves
  // main after two commits and gets one that main never merges.
  if (!QDir().mkpath(work) || !recoveryScreenOk(git(work, {"init", "-q", "-b", "main", work})) ||
      !commit(work, "src/app.cpp", "int window = 1;") ||
      !commit(work, "README.md", "Stage, write a message, commit.") ||
      !recoveryScreenOk(git(work, {"checkout", "-q", "-b", "feature/sidebar"})) ||
      !commit(work, "src/sidebar.cpp", "Draw the sidebar") ||
      !recoveryScreenOk(git(work, {"checkout", "-q", "main"})) ||
      !commit(work, "src/app.cpp", "int rail = 2;  // 界面的侧栏")) {
    return false;
  }
  // commit() uses one text as both file line and subject. The soft reset takes back the last
  // commit but keeps its change staged, so the same change gets a readable subject.
  return recoveryScreenOk(git(work, {"reset", "-q", "--soft", "HEAD~1"})) &&
         recoveryScreenOk(git(work, {"commit", "-q", "-m", "Let the rail follow its widest name"}));
}

// One snapshot of each kind, the discarded hunk last (so listed first).
bool makeSnapshots(service::GitAPI& svc, const std::string& id, const QString& work) {
  const base::Context ctx = base::Context::Background();
  model::BranchRequest del;
  del.RepoID = id;
  del.Name = "feature/sidebar";
  del.Delete = del.Force = true;
  if (svc.Branch(ctx, del)) return false;

  // Gives the stash a tracked change to save; git makes no stash from a clean tree, and the drop
  // of stash@{0} needs one.
  if (!recoveryWrite(work + "/README.md", "Stage, write a message, commit.\nWIP: the sidebar.\n")) {
    return false;
  }
  model::StashRequest stash;
  stash.RepoID = id;
  stash.Message = "sidebar experiments";
  if (svc.Stash(ctx, stash)) return false;
  model::StashRequest drop;
  drop.RepoID = id;
  drop.Ref = "stash@{0}";
  drop.Drop = true;
  if (svc.Stash(ctx, drop)) return false;

  if (!recoveryWrite(work + "/notes/todo.md", "- keep the rail narrow\n- 侧栏保持窄\n"))
    return false;
  if (!svc.Discard(ctx, id, "notes/todo.md")) return false;

  for (const char* path : {"src/app.cpp", "README.md", "docs/界面.md"}) {
    if (!recoveryWrite(work + "/" + path, "changed before the reset\n")) return false;
  }
  // Staged because git's hard reset leaves untracked files in place.
  git(work, {"add", "docs/界面.md"});
  if (!svc.ResetHard(ctx, id, "HEAD")) return false;

  // The first two lines equal the committed file, so the three added lines form a single hunk,
  // index 0.
  const QByteArray app =
      "int window = 1;\n"
      "int rail = 2;  // 界面的侧栏\n"
      "int status = 3;\n"
      "int sidebar_width = 240;  // follows the widest name\n"
      "int sidebar_min = 180;\n";
  if (!recoveryWrite(work + "/src/app.cpp", app)) return false;
  return svc.DiscardHunk(ctx, id, "src/app.cpp", 0, "").has_value();
}

}  // namespace

int renderRecovery(const QString& folder, const char* theme, const char* language) {
  int failures = 0;
  for (const char* name :
       {"recovery", "recovery-tree", "recovery-branch", "recovery-filter-empty", "reflog"}) {
    // Declared before host and app, so the folder is removed only after both are gone.
    QTemporaryDir dir;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !makeRecoveryRepo(work)) {
      std::fprintf(stderr, "could not make the repository for %s\n", name);
      ++failures;
      continue;
    }
    FakeHost host;
    const Services services = gitServices();
    auto app = newRepoApp(host, theme, work.toStdString(), services);
    const std::string what = name;
    if (what != "reflog" && !makeSnapshots(*services.Git, app->gitRepo->ID, work)) {
      std::fprintf(stderr, "could not make the snapshots for %s\n", name);
      ++failures;
      continue;
    }
    if (what == "reflog") {
      app->openReflog();
    } else {
      app->openRecovery();
    }
    drain(host);
    if (what == "recovery-tree") {
      // Newest first: row 0 is the discarded hunk, 1 the hard reset, 2 the removed file, 3 the
      // dropped stash and 4 the deleted branch.
      app->selectRecoveryRow(1);
    } else if (what == "recovery-branch") {
      app->selectRecoveryRow(4);
    } else if (what == "recovery-filter-empty") {
      app->setRecoverySearch("no such snapshot");
    } else if (what == "reflog") {
      app->setReflogSearch("commit");
      app->selectReflogRow(1);
    }
    drain(host);
    app->clearToast();
    if (!saveWindowShot(*app, host, {1300, 820}, folder, name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
