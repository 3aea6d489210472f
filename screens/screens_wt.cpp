// The Worktrees dialog (current, locked, detached and a stale row, a start
// point, two chosen for removal) and its repair dialog; the Submodules
// dialog with every status; the diff pane's body for a moved submodule
// pointer over a real repository; the Git hooks dialog with its samples and
// the hook editor.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "service/git.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

using AdminShot = FixtureShot;

// An empty branch marks the worktree as detached, as in the hotfix row. The first character is
// read directly, so branch must not be null.
model::WorktreeInfo worktree(const char* path, const char* head, const char* branch) {
  model::WorktreeInfo w;
  w.Path = path;
  w.Head = head;
  w.Branch = branch;
  w.Detached = !*branch;
  return w;
}

void worktrees(App& a) {
  a.worktreesOpen = true;
  a.gitWorktrees = {
      worktree("/home/me/src/larkspire", "c07e5d21b9f84a3e6d02", "main"),
      worktree("/home/me/src/larkspire-review", "a81c3f07d2e94b6c5a1e", "review/tags-screen"),
      worktree("/home/me/src/larkspire-hotfix", "5e92b0c4a7d13f8e2c61", ""),
      worktree("/media/usb/larkspire-old", "e3f1a9c2b8d04756e1f3", "release/1.4"),
      worktree("/home/me/src/文档 worktree", "0d4c8b2a6e1f93c7b5a0", "docs/中文"),
  };
  // The flags are set by position, so reordering the list above would move them to other
  // worktrees. Index 3 is the stale one, and it is also the selected row below.
  a.gitWorktrees[0].Current = true;
  a.gitWorktrees[1].Locked = true;
  a.gitWorktrees[1].LockReason = "Larkspire";
  a.gitWorktrees[3].Stale = true;
  a.gitWorktreeSelected = 3;
  // This choice is kept by path, not by index, and is separate from the single selected row. It
  // takes in the locked, the detached and the stale worktree.
  a.gitWorktreeSelection = {"/home/me/src/larkspire-review", "/home/me/src/larkspire-hotfix",
                            "/media/usb/larkspire-old"};
  a.gitWorktreeTarget = "9f3b2c1d0e8a7f6b5c4d3e2f1a0b9c8d7e6f5a4b";
  // The folder name ends in the first four digits of the target above.
  a.gitWorktreePath = "../larkspire-at-9f3b";
}

model::Submodule submodule(const char* path, const char* sha, const char* status) {
  model::Submodule s;
  s.Path = path;
  s.SHA = sha;
  s.Status = status;
  return s;
}

// Each row has a different status. The uninitialized one has no commit id, and two paths hold a
// space or Chinese characters to test how they are drawn.
void submodules(App& a) {
  a.submodulesOpen = true;
  a.gitSubmodules = {
      submodule("vendor/zlib", "51b7f2a6c3d48e9f0a1b2c3d4e5f60718293a4b5", "current"),
      submodule("third_party/fmt", "a0b1c2d3e4f5061728394a5b6c7d8e9f0a1b2c3d", "modified"),
      submodule("libs/qt widgets", "", "uninitialized"),
      submodule("docs/手册", "f0e1d2c3b4a5968778695a4b3c2d1e0f9a8b7c6d", "conflict"),
  };
  a.gitSubmoduleURL = "https://example.com/team/icons.git";
  a.gitSubmodulePath = "assets/icons";
  a.gitSubmoduleRemoteMerge = true;
}

void hooks(App& a) {
  a.hooksOpen = true;
  a.gitHooks = {
      {"commit-msg", "/home/me/src/larkspire/.git/hooks/commit-msg", true},
      {"pre-commit", "/home/me/src/larkspire/.git/hooks/pre-commit", true},
      {"pre-push", "/home/me/src/larkspire/.git/hooks/pre-push", false},
  };
  a.gitHookSamples = {"applypatch-msg.sample", "post-update.sample", "pre-rebase.sample",
                      "prepare-commit-msg.sample", "update.sample"};
}

void editor(App& a) {
  a.hookEditorOpen = true;
  a.hookEditorName = "pre-commit";
  // The doubled backslash reaches the shell as \+, a literal plus, so the pattern matches only
  // lines the staged diff adds. A match ends the hook with 1, which makes git refuse the commit.
  a.hookEditorText =
      "#!/bin/sh\n# Refuse commits whose staged files hold conflict markers.\n"
      "if git diff --cached | grep -qE '^\\+(<<<<<<<|>>>>>>>)'; then\n"
      "  echo \"conflict markers staged\" >&2\n  exit 1\nfi\nexit 0\n";
}

int renderArranged(const QString& folder, const char* theme, const char* language) {
  const std::vector<AdminShot> shots = {
      {"worktrees", worktrees},
      {"worktree-repair",
       [](App& a) {
         // The repair dialog needs the list behind it: its target is the path of the stale row,
         // and its new path is where that worktree would now be.
         worktrees(a);
         a.worktreeRepairOpen = true;
         a.worktreeRepairTarget = "/media/usb/larkspire-old";
         a.worktreeRepairPath = "/home/me/src/larkspire-old";
       }},
      {"worktrees-empty", [](App& a) { a.worktreesOpen = true; }},
      {"submodules", submodules},
      {"submodules-empty", [](App& a) { a.submodulesOpen = true; }},
      {"hooks", hooks},
      {"hooks-empty",
       [](App& a) {
         // Starts from the filled dialog and clears only the hooks, so the samples are still
         // listed.
         hooks(a);
         a.gitHooks.clear();
       }},
      {"hook-editor", editor},
  };
  return renderFixtureShots(shots, QSize(1300, 900), folder, theme, language);
}

// A repository whose submodule moved to a newer commit of its own.
bool makePointerChange(const QString& lib, const QString& work) {
  // Both folders are made first because git runs inside them here.
  if (!QDir().mkpath(lib) || !QDir().mkpath(work)) return false;
  if (git(lib, {"init", "-q", "-b", "main"}).isNull() || !commit(lib, "lib.txt", "lib v1")) {
    return false;
  }
  // Git refuses local file transport for submodules by default, so the add would fail without this
  // setting, which holds for that one command. The library already needs a commit to be cloned,
  // and the commit that follows records the pointer to "lib v1".
  if (git(work, {"init", "-q", "-b", "main"}).isNull() || !commit(work, "a.txt", "first") ||
      git(work, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib, "vendor/lib"})
          .isNull() ||
      git(work, {"commit", "-q", "-m", "Add the library"}).isNull()) {
    return false;
  }
  const QString sub = work + "/vendor/lib";
  // Commits inside the submodule's own clone. The outer repository still records the first commit,
  // so it sees vendor/lib as changed.
  return commit(sub, "lib.txt", "lib v2");
}

// Returns 0 or 1, so that the caller can add it to the other failures.
int renderPointerDiff(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString lib = dir.path() + "/lib", work = dir.path() + "/courier";
  if (!dir.isValid() || !makePointerChange(lib, work)) {
    std::fprintf(stderr, "could not make the repository for the submodule pointer screen\n");
    return 1;
  }
  FakeHost host;
  Services services;
  services.Git =
      service::Git::NewGit(nullptr, nullptr, {}, service::DefaultGitParts(nullptr, nullptr, {}));
  auto app = New(&host, "dev", false, true, services);
  FrameworkFixture::settings(*app).Theme = theme;
  FrameworkFixture::settings(*app).Motion = "off";
  app->Navigate("/workbench");
  app->gitRecentLoaded = true;
  app->openRepo(work.toStdString());
  host.Drain();
  app->showWorkbenchTab(WorkbenchTab::Changes);
  host.Drain();
  // Selects the submodule's row by its path; the rows are read only after the host has been
  // drained.
  for (size_t i = 0; i < app->gitRows.size(); ++i) {
    if (app->gitRows[i].file() && app->gitRows[i].Path == "vendor/lib") {
      app->chooseGitRow(static_cast<int>(i));
    }
  }
  host.Drain();
  // The pointer as the diff pane gets it for a moved submodule: its two
  // commits and no text hunks.
  app->gitDiff.Submodule = true;
  // Done after the last drain, so that loading the real diff cannot overwrite it.
  app->gitDiff.Hunks.clear();
  // Commit ids that the loaded diff already holds are kept; the fixed ones only fill an empty
  // side, so that both ends of the move can be drawn.
  if (app->gitDiff.OldOID.empty()) app->gitDiff.OldOID = "d394538314eafec3ae9c0b3f290e59e9afb9bcfb";
  if (app->gitDiff.NewOID.empty()) app->gitDiff.NewOID = "6530f92420b0ef6347260a0fc967db733eafafc1";
  WindowView view(*app);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(1300, 820);
  view.show();
  // Repeated so that layout changes from one round's events are taken up by the next sync before
  // the picture is taken.
  for (int i = 0; i < 3; ++i) {
    view.sync();
    QApplication::processEvents();
  }
  return savePicture(view.grab(), shotFile(folder, "submodule-pointer", theme, language)) ? 0 : 1;
}

}  // namespace

int renderWorktreesSubmodulesHooks(const QString& folder, const char* theme, const char* language) {
  // The sum runs both renderers even when one fails, where || would skip the second. C++ does not
  // fix which operand is evaluated first, so neither may rely on the other.
  return renderArranged(folder, theme, language) + renderPointerDiff(folder, theme, language);
}

}  // namespace larkspire::views
