// The Branches tab over a real repository with two local bare remotes (one
// named with a "/"): both sections with the HEAD badge and counters, the
// branch detail, the clean and the conflicting merge previews (one file and
// more files than the list shows at once), and the create and rename dialogs.

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string_view>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

bool branchesOk(const QString& out) {
  return !out.isNull();
}

// main with an upstream one commit behind, a clean and a clashing branch,
// two bare remotes ("origin" and "team/one").
bool makeBranchesRepo(const QString& root) {
  const QString work = root + "/larkspire";
  const QString origin = root + "/origin.git";
  const QString team = root + "/team.git";
  if (!QDir().mkpath(work) || !branchesOk(git(work, {"init", "-q", "-b", "main", work})) ||
      !branchesOk(git(root, {"init", "-q", "--bare", origin})) ||
      !branchesOk(git(root, {"init", "-q", "--bare", team})) ||
      !commit(work, "src/app.cpp", "Start the window") ||
      !commit(work, "README.md", "Describe the workbench") ||
      !branchesOk(git(work, {"remote", "add", "origin", origin})) ||
      !branchesOk(git(work, {"remote", "add", "team/one", team})) ||
      !branchesOk(git(work, {"push", "-q", "-u", "origin", "main"})) ||
      !branchesOk(git(work, {"push", "-q", "team/one", "main:review/侧栏"})) ||
      !commit(work, "src/app.cpp", "Let the rail follow its widest name") ||
      !branchesOk(git(work, {"checkout", "-q", "-b", "feature/sidebar", "HEAD~1"})) ||
      !commit(work, "src/sidebar.cpp", "Draw the sidebar") ||
      !branchesOk(git(work, {"checkout", "-q", "-b", "fix/rail", "main~1"})) ||
      !commit(work, "src/app.cpp", "Keep the rail narrow") ||
      !branchesOk(git(work, {"push", "-q", "origin", "fix/rail"})) ||
      !branchesOk(git(work, {"checkout", "-q", "main"}))) {
    return false;
  }
  return branchesOk(git(work, {"fetch", "-q", "team/one"}));
}

// A branch "fix/panels" and main both changing the same files, one named
// longer than the dialog is wide.
bool makeManyConflicts(const QString& work) {
  const QStringList files = {
      "src/app.cpp",
      "README.md",
      "src/views/branches/widgets/branch_dialogs.cpp",
      "src/views/kit/dialog_stack.cpp",
      "src/views/branches/widgets/merge_preview/a_rather_long_folder_name/conflicting_file.cpp",
      "docs/ui.md",
      "docs/architecture.md",
      "src/views/kit/modal_frame.cpp",
      "src/views/kit/modal_skeleton.cpp"};
  if (!branchesOk(git(work, {"checkout", "-q", "-b", "fix/panels", "main"}))) return false;
  for (const QString& f : files) {
    if (!commit(work, f, "Panels: " + f)) return false;
  }
  if (!branchesOk(git(work, {"checkout", "-q", "main"}))) return false;
  for (const QString& f : files) {
    if (!commit(work, f, "Main: " + f)) return false;
  }
  return true;
}

}  // namespace

int renderBranches(const QString& folder, const char* theme, const char* language) {
  int failures = 0;
  for (const char* name :
       {"branches", "branch-detail", "merge-preview-clean", "merge-preview-conflicts",
        "merge-preview-many", "branch-create", "branch-rename"}) {
    QTemporaryDir dir;
    const bool many = std::string_view(name) == "merge-preview-many";
    if (!dir.isValid() || !makeBranchesRepo(dir.path()) ||
        (many && !makeManyConflicts(dir.path() + "/larkspire"))) {
      std::fprintf(stderr, "could not make the repository for %s\n", name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, (dir.path() + "/larkspire").toStdString());
    app->showWorkbenchTab(WorkbenchTab::Branches);
    drain(host);
    const std::string what = name;
    if (what == "branch-detail") {
      for (int i = 0; i < std::ssize(app->gitBranchRows); ++i) {
        if (app->gitBranchRows[i].Branch.Name == "feature/sidebar") app->selectBranchRow(i);
      }
    } else if (what == "merge-preview-clean") {
      app->previewMerge("feature/sidebar");
    } else if (what == "merge-preview-conflicts") {
      app->previewMerge("fix/rail");
    } else if (what == "merge-preview-many") {
      app->previewMerge("fix/panels");
    } else if (what == "branch-create") {
      app->openCreateBranchFrom("3f9c2a1");
      app->gitNewBranch = "feature/界面";
    } else if (what == "branch-rename") {
      app->openRenameBranch("fix/rail");
      app->branchRenameTo = "fix/rail-width";
    }
    drain(host);
    app->clearToast();
    if (!saveWindowShot(*app, host, {1300, 820}, folder, name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
