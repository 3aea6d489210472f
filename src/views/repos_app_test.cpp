// The repositories in the whole window: what a switch and a close leave in
// the other features' screens (every list loading itself, the workbench
// restored, the commit drafts, each feature emptied), the tabs a restart
// reads, and the repository-change hook the window registers, end to end
// from the real Git service's watcher thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"
#include "views/app.h"
#include "views/branches/branches_memory.h"
#include "views/repos/repo_open_fixture.h"
#include "views/request_watch_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

// The whole window as a later start of a run makes it: the recent list
// loads without opening its newest entry.
struct LaterWindow {
  using Record = App;
  static std::unique_ptr<App> make(Host* host, service::Services services) {
    return New(host, "1.0.0", false, true, std::move(services));
  }
};

// Each start records the watched requests of other features it asks.
class RepoOpenTest : public RepoOpenOn<LaterWindow> {
 protected:
  RepoOpenTest() { recordRequests(*app_, ran_); }

  std::unique_ptr<App> makeApp() {
    auto app = RepoOpenOn::makeApp();
    recordRequests(*app, ran_);
    return app;
  }

  std::vector<std::string> ran_;  // the watched commands that ran
};

TEST_F(RepoOpenTest, EachKindOfFolderOpensOnItsTab) {
  testing::TempRepo repo;
  repo.CommitFile("sub/a.txt", "a\n", "base");
  testing::TempRepo bare(true);
  testing::TempDir plain;
  struct Case {
    const char* name;
    std::string path;
    std::string root;  // what the window shows
    bool opens;
    bool git;
    WorkbenchTab tab;
    std::string toast;
  } cases[] = {
      {"a subfolder of a work tree", repo.Path("sub"), repo.Root(), true, true,
       WorkbenchTab::Changes, ""},
      {"a plain folder", plain.Path(), plain.Path(), true, false, WorkbenchTab::Files, ""},
      {"a bare repository", bare.Root(), bare.Root(), true, true, WorkbenchTab::History,
       locales::WorkbenchBareTitle()},
      {"a folder that does not exist", scratch_.Join("gone"), "", false, false, WorkbenchTab::Files,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_ = makeApp();
    app_->selectWorkbenchTab(WorkbenchTab::Changes);
    app_->clearToast();
    ran_.clear();
    open(c.path);
    if (!c.opens) {
      EXPECT_FALSE(app_->gitRepo);
      EXPECT_EQ(app_->errorCode(), "not_found");
      EXPECT_EQ(app_->errorMsg(), locales::ErrorsNotFound());
      EXPECT_FALSE(has(app_->openRepoTabs, c.path));
      continue;
    }
    ASSERT_TRUE(app_->gitRepo);
    EXPECT_FALSE(app_->gitOpening);
    EXPECT_EQ(app_->gitRepo->Root, real(c.root));
    EXPECT_EQ(!app_->gitRepo->GitDir.empty(), c.git);
    EXPECT_EQ(app_->workbenchTab(), c.tab);
    EXPECT_EQ(app_->toastMsg(), c.toast);
    EXPECT_TRUE(has(app_->openRepoTabs, real(c.root)));
    EXPECT_TRUE(app_->errorMsg().empty());
    // Shown afresh, every list loads itself.
    for (const char* load :
         {"ReloadBranches", "ReloadStashes", "ReloadWorktrees", "ReloadRemotes"}) {
      EXPECT_TRUE(has(ran_, load)) << load;
    }
  }
  // The subfolder's repository is the work tree above it.
  app_ = makeApp();
  open(repo.Path("sub"));
  EXPECT_EQ(app_->gitRepo->GitRoot, real(repo.Root()));
}

TEST_F(RepoOpenTest, SwitchingBackRestoresTheRepositorysWorkbench) {
  testing::TempRepo a, b;
  a.CommitFile("a.txt", "a\n", "base");
  b.CommitFile("b.txt", "b\n", "base");
  a.Write("a.txt", "changed\n");
  open(a.Root());
  app_->selectWorkbenchTab(WorkbenchTab::Changes);
  app_->selectPath("a.txt");
  app_->gitSearch = "a.t";
  app_->gitCollapsedDirs = {"docs"};
  app_->gitChosen = {"a.txt"};
  app_->gitDiff.Path = "a.txt";
  model::CommitInfo listed;
  listed.Hash = "abc";
  app_->gitHistory.push_back(listed);
  app_->gitCommitSelected = 0;
  app_->gitStashes = {model::Stash{}};
  app_->gitStashesLoaded = true;

  open(b.Root());
  EXPECT_TRUE(app_->gitSelectedPath().empty());
  EXPECT_TRUE(app_->gitSearch.empty());
  EXPECT_TRUE(app_->gitHistory.empty());
  EXPECT_TRUE(app_->gitDiff.Path.empty());
  app_->selectWorkbenchTab(WorkbenchTab::Branches);
  // A branch list for a that finishes while b is shown waits in a's record.
  model::Branch main;
  main.Name = "main";
  main.Current = true;
  app_->repoMemory.slot<BranchesMemory>().patch(real(a.Root()), [&](BranchesMemory& m) {
    m.Branches = {main};
    m.Loaded = true;
    m.Selected = 0;
  });

  ran_.clear();
  const auto reads = CountOf(host_.tasks, "git.status");
  open(a.Root());
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::Changes);
  EXPECT_EQ(app_->gitSelectedPath(), "a.txt");
  EXPECT_TRUE(app_->restoreSelectedPath.empty()) << "used by the status read on return";
  EXPECT_EQ(app_->gitSearch, "a.t");
  EXPECT_EQ(app_->gitCollapsedDirs, (std::set<std::string>{"docs"}));
  EXPECT_TRUE(app_->gitChosen.empty()) << "chosen rows are not remembered";
  EXPECT_EQ(app_->gitDiff.Path, "a.txt");
  ASSERT_EQ(app_->gitHistory.size(), 1u);
  EXPECT_EQ(app_->gitCommitSelected, 0);
  ASSERT_EQ(app_->gitBranches.size(), 1u);
  EXPECT_EQ(app_->gitBranchSelected, 0);
  // Only the empty lists load again.
  EXPECT_FALSE(has(ran_, "ReloadHistory"));
  EXPECT_FALSE(has(ran_, "ReloadBranches"));
  EXPECT_FALSE(has(ran_, "ReloadStashes"));
  EXPECT_TRUE(has(ran_, "ReloadWorktrees"));
  EXPECT_TRUE(has(ran_, "ReloadRemotes"));
  EXPECT_GT(CountOf(host_.tasks, "git.status"), reads) << "a status read";
}

// Closing the last tab closes the repository: every feature forgets what it
// drew for it, as on a switch, and its dialogs close.
TEST_F(RepoOpenTest, ClosingTheLastTabEmptiesWhatEachFeatureDrewForTheRepository) {
  testing::TempRepo a;
  a.CommitFile("a.txt", "a\n", "base");
  open(a.Root());
  ASSERT_TRUE(app_->repoReady());
  app_->gitHistory.push_back({});
  app_->gitStashes.push_back({});
  app_->gitRemotes.push_back({});
  app_->showErrorBanner(
      {.Msg = app_->errorMsg(), .Code = app_->errorCode(), .GitBatchBanner = true});
  app_->gitSearch = "a.txt";
  app_->tagsOpen = true;
  app_->selectWorkbenchTab(WorkbenchTab::Branches);

  app_->closeRepoTab(shown());
  EXPECT_FALSE(app_->gitRepo);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::Files) << "the next repository starts on Files";
  EXPECT_TRUE(app_->gitHistory.empty());
  EXPECT_TRUE(app_->gitStashes.empty());
  EXPECT_TRUE(app_->gitRemotes.empty());
  EXPECT_FALSE(app_->errorBanner().GitBatchBanner);
  EXPECT_TRUE(app_->gitSearch.empty());
  EXPECT_FALSE(app_->tagsOpen);
}

TEST_F(RepoOpenTest, CommitDraftsFollowTheirRepository) {
  testing::TempRepo a, b;
  a.CommitFile("a.txt", "a\n", "base");
  b.CommitFile("b.txt", "b\n", "base");
  open(a.Root());
  app_->gitCommitMessage = "  wip on a\n";
  open(b.Root());
  EXPECT_EQ(app_->gitCommitMessage, "");
  app_->gitCommitMessage = "   ";      // emptied: no draft for b
  app_->closeRepoTab(real(a.Root()));  // forgets a's memory; b stays shown
  open(a.Root());                      // afresh
  EXPECT_EQ(app_->gitCommitMessage, "  wip on a\n");
  EXPECT_FALSE(app_->commitDrafts.contains(real(b.Root())));

  // A switch served from the memory swaps the drafts too.
  open(b.Root());
  EXPECT_EQ(app_->gitCommitMessage, "");
  app_->gitCommitMessage = "wip on b";
  open(a.Root());
  EXPECT_EQ(app_->gitCommitMessage, "  wip on a\n");
  open(b.Root());
  EXPECT_EQ(app_->gitCommitMessage, "wip on b");
}

TEST_F(RepoOpenTest, TabsKeepTheNewestEightAndSurviveARestart) {
  std::vector<std::unique_ptr<testing::TempDir>> dirs;
  for (int i = 0; i < 9; ++i) {
    dirs.push_back(std::make_unique<testing::TempDir>());
    open(dirs.back()->Path());
  }
  std::vector<std::string> want;
  for (int i = 1; i < 9; ++i) want.push_back(real(dirs[i]->Path()));
  EXPECT_EQ(app_->openRepoTabs, want);
  // Reopening a tab's repository does not move it.
  open(dirs[3]->Path());
  EXPECT_EQ(app_->openRepoTabs, want);
  // The first memory record stays although its tab fell off.
  EXPECT_TRUE(app_->repoMemory.contains(real(dirs[0]->Path())));

  auto restarted = makeApp();
  EXPECT_EQ(restarted->openRepoTabs, want);
}

// The repository-change hook end to end: the real Git service watches a real
// repository, its watcher thread calls the hook the window registered, and
// the window refreshes on its own thread only for the repository it shows.
TEST(RepoChangeHook, TheWatcherRefreshesOnlyTheShownRepositoryOnTheMainThread) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  service::TestService svc = service::NewTestService(nullptr, nullptr, {});
  auto git = svc.git;
  FakeHost host;
  service::Services services;
  services.Git = git;
  auto app = newTestApp(&host, config::Default(), services);
  // A refresh starts a status read: a "git.status" task of the host.
  auto reads = [&] { return std::count(host.tasks.begin(), host.tasks.end(), "git.status"); };

  git->Activate(repo.Root());
  ASSERT_OK_AND_ASSIGN(auto opened, git->Open(base::Context::Background(), repo.Root()));
  ASSERT_TRUE(svc.repos().settledWatch()) << "the repository is watched";
  model::Repo elsewhere;
  elsewhere.ID = elsewhere.Root = repo.Root() + "-other";

  // Refusing cases first: a late notification of an earlier write then meets
  // a state that refuses it too.
  struct Case {
    const char* name;
    model::Repo shown;
    bool opening;
    bool refreshes;
  } cases[] = {
      {"another repository (another tab)", elsewhere, false, false},
      {"while opening", opened, true, false},
      {"the shown repository", opened, false, true},
  };
  int write = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->gitRepo = c.shown;
    app->gitOpening = c.opening;
    const auto before = reads();
    repo.Write("a.txt", "change " + std::to_string(++write) + "\n");
    ASSERT_TRUE(::larkspire::testing::WaitUntil([&] { return host.Posted() > 0; }))
        << "the watcher never reached the window";
    EXPECT_EQ(reads(), before) << "the watcher's thread only posts";
    host.Drain();
    EXPECT_EQ(reads() > before, c.refreshes);
  }
}

}  // namespace
}  // namespace larkspire::views
