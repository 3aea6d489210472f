// Opening and switching repositories in a window, over real repositories and
// the real Git service: the open road, the per-repository memory, the commit
// drafts, the recent list and the checks made once per shown repository.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "apperr/error.h"
#include "base/path.h"
#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "views/branches/branches_memory.h"
#include "views/framework/command_watch_fixture.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

std::string real(const std::string& path) {
  return base::EvalSymlinks(path).value();
}

bool has(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

class RepoOpenTest : public ::testing::Test {
 protected:
  RepoOpenTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    db_ = store::DB::Open(base::Context::Background(), scratch_.Join("app.db")).value();
    svc_ = service::NewTestService(nullptr, db_, {});
    settings_ = std::make_shared<FakeSettings>();
    app_ = makeApp();
    host_.Drain();
  }

  std::unique_ptr<App> makeApp() {
    service::Services services;
    services.Git = svc_.git;
    services.Settings = settings_;
    auto app = New(&host_, "1.0.0", false, true, services);
    recordCommands(*app, ran_);
    return app;
  }

  // Opens path and lets every background completion run.
  void open(const std::string& path) {
    app_->openRepo(path);
    host_.Drain();
  }

  std::string shown() const { return app_->gitRepo ? app_->gitRepo->Root : std::string(); }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  std::shared_ptr<store::DB> db_;
  service::TestService svc_;
  std::shared_ptr<FakeSettings> settings_;
  FakeHost host_;
  std::unique_ptr<App> app_;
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
    int tab;
    std::string toast;
  } cases[] = {
      {"a subfolder of a work tree", repo.Path("sub"), repo.Root(), true, true, 1, ""},
      {"a plain folder", plain.Path(), plain.Path(), true, false, 0, ""},
      {"a bare repository", bare.Root(), bare.Root(), true, true, 2, locales::WorkbenchBareTitle()},
      {"a folder that does not exist", scratch_.Join("gone"), "", false, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_ = makeApp();
    app_->selectWorkbenchTab(1);
    app_->toastMsg.clear();
    ran_.clear();
    open(c.path);
    if (!c.opens) {
      EXPECT_FALSE(app_->gitRepo);
      EXPECT_EQ(app_->errorCode, "not_found");
      EXPECT_EQ(app_->errorMsg, locales::ErrorsNotFound());
      EXPECT_FALSE(has(app_->openRepoTabs, c.path));
      continue;
    }
    ASSERT_TRUE(app_->gitRepo);
    EXPECT_FALSE(app_->gitOpening);
    EXPECT_EQ(app_->gitRepo->Root, real(c.root));
    EXPECT_EQ(!app_->gitRepo->GitDir.empty(), c.git);
    EXPECT_EQ(app_->workbenchTab(), c.tab);
    EXPECT_EQ(app_->toastMsg, c.toast);
    EXPECT_TRUE(has(app_->openRepoTabs, real(c.root)));
    EXPECT_TRUE(app_->errorMsg.empty());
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

// One repository, one identity: a link to a repository, a trailing slash and
// the resolved folder share one tab and one memory record.
TEST_F(RepoOpenTest, APathAndItsResolvedFolderAreOneRepository) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  const std::string link = scratch_.Join("link");
  std::filesystem::create_directory_symlink(repo.Root(), link);
  testing::TempDir other;

  open(link);
  ASSERT_EQ(shown(), real(repo.Root()));
  open(other.Path());
  const size_t opensBefore = CountOf(host_.tasks, "git.open");
  open(repo.Root() + "/");
  EXPECT_EQ(shown(), real(repo.Root()));
  EXPECT_EQ(CountOf(host_.tasks, "git.open"), static_cast<long>(opensBefore))
      << "served from memory";
  EXPECT_EQ(app_->openRepoTabs, (std::vector<std::string>{real(repo.Root()), real(other.Path())}));
  EXPECT_EQ(app_->repoMemory.size(), 2u);
}

// A folder inside a work tree opens its repository at the top level: one
// tab, one record, named after the repository, not after the folder.
TEST_F(RepoOpenTest, ASubfolderOpensItsRepositoryAtTheTopLevel) {
  testing::TempRepo repo;
  repo.CommitFile("src/deep/a.txt", "a\n", "base");
  const std::string top = real(repo.Root());
  for (const char* sub : {"src", "src/deep/"}) {
    SCOPED_TRACE(sub);
    app_ = makeApp();
    open(repo.Path(sub));
    EXPECT_EQ(shown(), top);
    ASSERT_TRUE(app_->gitRepo);
    EXPECT_EQ(app_->gitRepo->Name, base::BaseName(top));
    EXPECT_EQ(app_->openRepoTabs, std::vector<std::string>{top});
    EXPECT_EQ(app_->repoMemory.size(), 1u);
    const auto opens = CountOf(host_.tasks, "git.open");
    open(top);
    EXPECT_EQ(CountOf(host_.tasks, "git.open"), opens) << "already shown";
  }
}

TEST_F(RepoOpenTest, AnOpenFinishingAfterASwitchWaitsInTheMemory) {
  testing::TempRepo a, b;
  a.CommitFile("a.txt", "a\n", "base");
  b.CommitFile("b.txt", "b\n", "base");
  app_->openRepo(a.Root());
  app_->openRepo(b.Root());  // before a's open has finished
  EXPECT_EQ(shown(), real(b.Root()));
  EXPECT_TRUE(app_->gitOpening);
  host_.Drain();
  EXPECT_EQ(shown(), real(b.Root()));
  EXPECT_FALSE(app_->gitOpening);
  EXPECT_EQ(app_->openRepoTabs, (std::vector<std::string>{real(a.Root()), real(b.Root())}));
  ASSERT_TRUE(app_->repoMemory.contains(real(a.Root())));
  EXPECT_TRUE(app_->repoMemory[real(a.Root())].Ready);

  // Back to a: from the memory, no second open, one status refresh.
  const auto opens = CountOf(host_.tasks, "git.open");
  const auto reads = CountOf(host_.tasks, "git.status");
  open(a.Root());
  EXPECT_EQ(shown(), real(a.Root()));
  EXPECT_FALSE(app_->gitOpening);
  EXPECT_EQ(app_->gitRepo->Branch, "main");
  EXPECT_EQ(CountOf(host_.tasks, "git.open"), opens);
  EXPECT_EQ(CountOf(host_.tasks, "git.status") - reads, 1);
}

TEST_F(RepoOpenTest, SwitchingBackRestoresTheRepositorysWorkbench) {
  testing::TempRepo a, b;
  a.CommitFile("a.txt", "a\n", "base");
  b.CommitFile("b.txt", "b\n", "base");
  a.Write("a.txt", "changed\n");
  open(a.Root());
  app_->selectWorkbenchTab(1);
  app_->gitSelectedPath = "a.txt";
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
  EXPECT_TRUE(app_->gitSelectedPath.empty());
  EXPECT_TRUE(app_->gitSearch.empty());
  EXPECT_TRUE(app_->gitHistory.empty());
  EXPECT_TRUE(app_->gitDiff.Path.empty());
  app_->selectWorkbenchTab(3);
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
  EXPECT_EQ(app_->workbenchTab(), 1);
  EXPECT_EQ(app_->gitSelectedPath, "a.txt");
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

// A banner belongs to the repository it was raised in: another repository
// shows its own error or none, even after its status loads, and a status
// read of the first one, landing while it is not shown, clears its own.
TEST_F(RepoOpenTest, EachRepositoryShowsItsOwnErrorBanner) {
  testing::TempRepo a, b;
  a.CommitFile("a.txt", "a\n", "base");
  b.CommitFile("b.txt", "b\n", "base");
  struct Case {
    const char* name;
    apperr::Code code;
    bool statusStale;    // the banner says the status read failed
    bool readWhileAway;  // a status read of b lands while a is shown
    bool keptOnReturn;
  } cases[] = {
      {"a kept error comes back", apperr::codes::GitNetwork, false, false, true},
      {"a kept error outlives a read", apperr::codes::GitNetwork, false, true, true},
      {"a stale status waits for a read", apperr::codes::Git, true, false, true},
      {"a read clears a stale status", apperr::codes::Git, true, true, false},
  };
  using Shown = std::pair<std::string, std::string>;  // text and code
  auto banner = [&] { return Shown(app_->errorMsg, app_->errorCode); };
  open(a.Root());
  open(b.Root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_->reportError(apperr::New(c.code, "test", "failed"));
    app_->gitStatusStale = c.statusStale;
    const Shown raised = banner();
    ASSERT_FALSE(raised.first.empty());
    if (c.readWhileAway) app_->refreshGit();  // still running when a is shown

    open(a.Root());
    EXPECT_EQ(shown(), real(a.Root()));
    EXPECT_EQ(banner(), Shown{}) << "a's status loaded; b's error is not a's";

    app_->openRepo(b.Root());  // from the memory, before b's next read lands
    EXPECT_EQ(banner(), c.keptOnReturn ? raised : Shown{});
    host_.Drain();
    app_->clearError();
    app_->gitStatusStale = false;
  }
}

TEST_F(RepoOpenTest, AFailedOpenReturnsToThePreviousRepositoryAndOffersToForgetIt) {
  testing::TempRepo a;
  a.CommitFile("a.txt", "a\n", "base");
  auto gone = std::make_unique<testing::TempRepo>();
  gone->CommitFile("g.txt", "g\n", "base");
  const std::string gonePath = real(gone->Root());
  {
    // Another window opened it once, so it is in the recent list.
    auto other = makeApp();
    other->openRepo(gonePath);
    host_.Drain();
  }
  open(a.Root());
  ASSERT_TRUE(std::any_of(app_->gitRecent.begin(), app_->gitRecent.end(),
                          [&](const model::RecentRepo& r) { return r.Path == gonePath; }));
  gone.reset();

  open(gonePath);
  EXPECT_EQ(shown(), real(a.Root()));
  EXPECT_EQ(app_->errorMsg, locales::ErrorsNotFound());
  EXPECT_EQ(app_->forgetRecentPath, gonePath);
  EXPECT_EQ(app_->openRepoTabs, (std::vector<std::string>{real(a.Root())}));
  ASSERT_TRUE(app_->repoMemory.contains(gonePath));
  EXPECT_FALSE(app_->repoMemory[gonePath].Ready || app_->repoMemory[gonePath].Opening);

  app_->pressBannerAction(kForgetRecentAction);
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, locales::WorkbenchForgotRecent());
  EXPECT_FALSE(std::any_of(app_->gitRecent.begin(), app_->gitRecent.end(),
                           [&](const model::RecentRepo& r) { return r.Path == gonePath; }));
  auto stored = svc_.git->Recent(base::Context::Background());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 1u);
}

// An open abandoned by closing the repository can no longer change the
// window, even when the same folder is opened again before its result
// arrives.
TEST_F(RepoOpenTest, AnAbandonedOpenNeverWritesIntoANewerOne) {
  const std::string path = scratch_.Join("later");
  app_->openRepo(path);  // fails: the folder does not exist yet
  app_->closeRepo();
  std::filesystem::create_directory(path);
  app_->openRepo(path);
  host_.Drain();
  EXPECT_EQ(shown(), real(path));
  EXPECT_TRUE(app_->errorMsg.empty());
  EXPECT_EQ(app_->openRepoTabs, (std::vector<std::string>{real(path)}));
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
  app_->gitBatchBanner = true;
  app_->gitSearch = "a.txt";
  app_->tagsOpen = true;
  app_->selectWorkbenchTab(3);

  app_->closeRepoTab(shown());
  EXPECT_FALSE(app_->gitRepo);
  EXPECT_EQ(app_->workbenchTab(), 0) << "the next repository starts on Files";
  EXPECT_TRUE(app_->gitHistory.empty());
  EXPECT_TRUE(app_->gitStashes.empty());
  EXPECT_TRUE(app_->gitRemotes.empty());
  EXPECT_FALSE(app_->gitBatchBanner);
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

// Tab operations over paths that are only names: without an open service
// call the window shows each path provisionally.
TEST(RepoTabs, CloseCloseOthersCloseToTheRightAndCycle) {
  using Tabs = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(App&)> act;
    Tabs tabs;
    std::string shows;
    std::string route;
  } cases[] = {
      {"close the shown tab at 2 of 5",
       [](App& a) { a.closeRepoTab("/c"); },
       {"/a", "/b", "/d", "/e"},
       "/d",
       "/workbench"},
      {"close a tab not shown",
       [](App& a) { a.closeRepoTab("/e"); },
       {"/a", "/b", "/c", "/d"},
       "/c",
       "/workbench"},
      {"close others from another tab",
       [](App& a) { a.closeOtherRepoTabs("/a"); },
       {"/a"},
       "/a",
       "/workbench"},
      {"close to the right of the shown",
       [](App& a) { a.closeRepoTabsToRight("/c"); },
       {"/a", "/b", "/c"},
       "/c",
       "/workbench"},
      {"close to the right of an earlier tab",
       [](App& a) { a.closeRepoTabsToRight("/b"); },
       {"/a", "/b"},
       "/b",
       "/workbench"},
      {"close to the right of the last: nothing",
       [](App& a) { a.closeRepoTabsToRight("/e"); },
       {"/a", "/b", "/c", "/d", "/e"},
       "/c",
       "/workbench"},
      {"cycle forward",
       [](App& a) { a.cycleRepoTab(1); },
       {"/a", "/b", "/c", "/d", "/e"},
       "/d",
       "/workbench"},
      {"cycle backward",
       [](App& a) { a.cycleRepoTab(-1); },
       {"/a", "/b", "/c", "/d", "/e"},
       "/b",
       "/workbench"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newTestApp(&host);
    app->openRepoTabs = {"/a", "/b", "/c", "/d", "/e"};
    app->openRepo("/c");
    app->repoMemory["/e"].Ready = true;
    c.act(*app);
    EXPECT_EQ(app->openRepoTabs, c.tabs);
    EXPECT_EQ(app->gitRepo ? app->gitRepo->Root : "", c.shows);
    EXPECT_EQ(app->router.Path(), c.route);
    if (c.tabs.size() != 5) {
      EXPECT_EQ(app->settings.Git.OpenRepos, c.tabs) << "saved";
    }
    if (!std::count(c.tabs.begin(), c.tabs.end(), "/e")) {
      EXPECT_FALSE(app->repoMemory.contains("/e")) << "a closed tab's memory goes";
    }
  }
}

TEST(RepoTabs, WrapAroundAndTheLastTab) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->openRepoTabs = {"/a", "/b", "/c"};
  app->openRepo("/c");
  app->cycleRepoTab(1);
  EXPECT_EQ(app->gitRepo->Root, "/a");
  app->cycleRepoTab(-1);
  EXPECT_EQ(app->gitRepo->Root, "/c");
  app->openRepo("/x");  // a repository without a tab
  app->cycleRepoTab(-1);
  EXPECT_EQ(app->gitRepo->Root, "/c");
  app->openRepo("/x");
  app->cycleRepoTab(1);
  EXPECT_EQ(app->gitRepo->Root, "/a");

  app->openRepoTabs = {"/a"};
  app->closeRepoTab("/a");
  EXPECT_FALSE(app->gitRepo);
  EXPECT_EQ(app->router.Path(), "/home");
}

TEST(RepoTabs, LabelsAndTheHeightRule) {
  struct Label {
    const char* path;
    const char* want;
  } labels[] = {{"/src/app/", "app"}, {"/", "/"}, {"/a/b", "b"}, {"repo", "repo"}, {".", "."}};
  for (const auto& l : labels) EXPECT_EQ(repoTabLabel(l.path), l.want) << l.path;

  struct Height {
    float requested;
    size_t tabs;
    float want;
  } heights[] = {{500, 3, 112}, {20, 3, 40},   {0, 3, 40},    {60, 3, 60},
                 {500, 1, 36},  {500, 8, 302}, {39.5f, 2, 40}};
  for (const auto& h : heights) {
    EXPECT_EQ(repoTabsHeightRule(h.requested, h.tabs), h.want) << h.requested << " " << h.tabs;
  }
  FakeHost host;
  auto app = newTestApp(&host);
  app->openRepoTabs = {"/a", "/b", "/c"};
  app->setRepoTabsHeight(true, 1000);
  EXPECT_EQ(app->repoTabsHeight, 112);
  EXPECT_EQ(app->settings.Git.RepoTabsHeight, 112);
}

TEST_F(RepoOpenTest, TheRecentListOpensItsNewestAtStartAndCanBeCleared) {
  testing::TempRepo a, b;
  a.CommitFile("a.txt", "a\n", "base");
  b.CommitFile("b.txt", "b\n", "base");
  open(a.Root());
  open(b.Root());
  auto stored = svc_.git->Recent(base::Context::Background()).value();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Path, real(b.Root())) << "newest first";

  // The first window of a run opens the newest and shows no onboarding.
  app_ = makeApp();
  app_->RestoreRecent(stored);
  app_->MaybeShowOnboarding();
  host_.Drain();
  EXPECT_EQ(shown(), real(b.Root()));
  EXPECT_FALSE(app_->onboardingOpen);

  app_->ClearRecentRepos();
  host_.Drain();
  EXPECT_TRUE(app_->gitRecent.empty());
  EXPECT_EQ(app_->toastMsg, locales::MenuRecentCleared());
  EXPECT_TRUE(svc_.git->Recent(base::Context::Background()).value().empty());
}

TEST_F(RepoOpenTest, OnboardingShowsUntilDismissedThroughAButton) {
  app_->MaybeShowOnboarding();
  EXPECT_TRUE(app_->onboardingOpen);
  // Closed with the frame's own control: comes back at the next start.
  app_->onboardingOpen = false;
  app_ = makeApp();
  app_->MaybeShowOnboarding();
  EXPECT_TRUE(app_->onboardingOpen);

  app_->dismissOnboarding(true);
  EXPECT_FALSE(app_->onboardingOpen);
  EXPECT_TRUE(settings_->Snapshot().OnboardingDone);
  EXPECT_EQ(host_.pickFolderTitles.size(), 1u) << "the folder dialog follows";
  app_ = makeApp();
  app_->MaybeShowOnboarding();
  EXPECT_FALSE(app_->onboardingOpen);
}

TEST_F(RepoOpenTest, AFileOpensItsFolderAndAFolderItself) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  app_->OpenFile(repo.Path("a.txt"));
  host_.Drain();
  EXPECT_EQ(shown(), real(repo.Root()));
  app_ = makeApp();
  app_->OpenFile(repo.Root());
  host_.Drain();
  EXPECT_EQ(shown(), real(repo.Root())) << "a dropped repository folder opens itself";

  // A mistyped path fails under its own name instead of opening its parent.
  app_ = makeApp();
  app_->OpenFile(repo.Path("no such folder"));
  host_.Drain();
  EXPECT_NE(shown(), real(repo.Root()));
  EXPECT_FALSE(app_->errorMsg.empty()) << "the failure is reported";
}

// A repository whose attributes route files through Git LFS, with one
// pointer committed in place of its content.
void makeLFSRepo(testing::TempRepo& repo) {
  repo.Write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
  repo.Write("big.bin",
             "version https://git-lfs.github.com/spec/v1\n"
             "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
             "size 12345\n");
  repo.Git({"-c", "filter.lfs.clean=cat", "-c", "filter.lfs.smudge=cat", "add", "."});
  repo.Git({"-c", "filter.lfs.clean=cat", "commit", "-q", "-m", "pointer"});
}

TEST_F(RepoOpenTest, TheLFSCheckRunsOncePerShownRepository) {
  testing::TempRepo lfs, plain;
  makeLFSRepo(lfs);
  plain.CommitFile("a.txt", "a\n", "base");
  open(lfs.Root());
  EXPECT_TRUE(app_->lfsUsed);
  EXPECT_TRUE(app_->lfsInstalled);
  EXPECT_EQ(app_->lfsPending, 1);
  app_->refreshGit();
  app_->refreshGit();
  host_.Drain();
  EXPECT_EQ(CountOf(host_.tasks, "git.lfs-health"), 1);
  EXPECT_EQ(CountOf(host_.tasks, "git.pending-batch"), 1);

  open(plain.Root());
  EXPECT_FALSE(app_->lfsUsed);
  open(lfs.Root());  // back from the memory: checked again
  EXPECT_EQ(CountOf(host_.tasks, "git.lfs-health"), 3);
  EXPECT_TRUE(app_->lfsUsed);
}

TEST_F(RepoOpenTest, WithoutGitLFSTheRepositoryShowsItMissing) {
  testing::TempRepo lfs;
  makeLFSRepo(lfs);
  testing::TempDir empty;
  testing::ScopedEnv path("PATH", empty.Path().c_str());
  open(lfs.Root());
  EXPECT_TRUE(app_->lfsUsed);
  EXPECT_FALSE(app_->lfsInstalled);
}

TEST_F(RepoOpenTest, AnInterruptedBatchIsShownAndAcknowledged) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  const std::string id = real(repo.Root());
  ASSERT_OK_AND_ASSIGN(auto journal, svc_.parts.Journal->startBatchJournal(id, {"a.txt", "b.txt"}));
  svc_.parts.Journal->updateBatchJournal(journal, "a.txt", "done");

  open(repo.Root());
  EXPECT_EQ(app_->pendingBatch.ID, journal.ID);
  EXPECT_EQ(app_->pendingBatch.Done(), 1);

  app_->acknowledgePendingBatch();
  EXPECT_TRUE(app_->pendingBatch.ID.empty()) << "gone before the journal is deleted";
  host_.Drain();
  EXPECT_FALSE(svc_.git->PendingBatch(id).value().Found);
}

}  // namespace
}  // namespace larkspire::views
