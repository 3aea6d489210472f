// Opening and switching repositories on the feature alone, over real
// repositories and the real Git service: the open road, the per-repository
// memory, the tabs, the recent list, onboarding and the checks made once per
// shown repository.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "apperr/error.h"
#include "base/path.h"
#include "locales/catalog_gen.h"
#include "logging/slog.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "views/repos/repo_open_fixture.h"
#include "views/repos/repos_part.h"
#include "views/repos/requests.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

class RepoOpenTest : public RepoOpenOn<ReposWindow> {};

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
  auto banner = [&] { return Shown(app_->errorMsg(), app_->errorCode()); };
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
  ASSERT_TRUE(std::any_of(app_->gitRecent().begin(), app_->gitRecent().end(),
                          [&](const model::RecentRepo& r) { return r.Path == gonePath; }));
  gone.reset();

  open(gonePath);
  EXPECT_EQ(shown(), real(a.Root()));
  EXPECT_EQ(app_->errorMsg(), locales::ErrorsNotFound());
  EXPECT_EQ(app_->errorBanner().ForgetRecentPath, gonePath);
  EXPECT_EQ(app_->openRepoTabs, (std::vector<std::string>{real(a.Root())}));
  ASSERT_TRUE(app_->repoMemory.contains(gonePath));
  EXPECT_FALSE(app_->repoMemory[gonePath].Ready || app_->repoMemory[gonePath].Opening);

  app_->pressBannerAction(kForgetRecentAction);
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), locales::WorkbenchForgotRecent());
  EXPECT_FALSE(std::any_of(app_->gitRecent().begin(), app_->gitRecent().end(),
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
  app_->requests.ask(repos::Close{});
  std::filesystem::create_directory(path);
  app_->openRepo(path);
  host_.Drain();
  EXPECT_EQ(shown(), real(path));
  EXPECT_TRUE(app_->errorMsg().empty());
  EXPECT_EQ(app_->openRepoTabs, (std::vector<std::string>{real(path)}));
}

// Tab operations over paths that are only names: without an open service
// call the window shows each path provisionally.
TEST(RepoTabs, CloseCloseOthersCloseToTheRightAndCycle) {
  using Tabs = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(ReposPart&)> act;
    Tabs tabs;
    std::string shows;
    std::string route;
  } cases[] = {
      {"close the shown tab at 2 of 5",
       [](ReposPart& a) { a.closeRepoTab("/c"); },
       {"/a", "/b", "/d", "/e"},
       "/d",
       "/workbench"},
      {"close a tab not shown",
       [](ReposPart& a) { a.closeRepoTab("/e"); },
       {"/a", "/b", "/c", "/d"},
       "/c",
       "/workbench"},
      {"close others from another tab",
       [](ReposPart& a) { a.closeOtherRepoTabs("/a"); },
       {"/a"},
       "/a",
       "/workbench"},
      {"close to the right of the shown",
       [](ReposPart& a) { a.closeRepoTabsToRight("/c"); },
       {"/a", "/b", "/c"},
       "/c",
       "/workbench"},
      {"close to the right of an earlier tab",
       [](ReposPart& a) { a.closeRepoTabsToRight("/b"); },
       {"/a", "/b"},
       "/b",
       "/workbench"},
      {"close to the right of the last: nothing",
       [](ReposPart& a) { a.closeRepoTabsToRight("/e"); },
       {"/a", "/b", "/c", "/d", "/e"},
       "/c",
       "/workbench"},
      {"cycle forward",
       [](ReposPart& a) { a.cycleRepoTab(1); },
       {"/a", "/b", "/c", "/d", "/e"},
       "/d",
       "/workbench"},
      {"cycle backward",
       [](ReposPart& a) { a.cycleRepoTab(-1); },
       {"/a", "/b", "/c", "/d", "/e"},
       "/b",
       "/workbench"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newOnePart(&host, registerRepos);
    app->openRepoTabs = {"/a", "/b", "/c", "/d", "/e"};
    app->openRepo("/c");
    app->repoMemory["/e"].Ready = true;
    c.act(*app);
    EXPECT_EQ(app->openRepoTabs, c.tabs);
    EXPECT_EQ(app->gitRepo ? app->gitRepo->Root : "", c.shows);
    EXPECT_EQ(app->router.Path(), c.route);
    if (c.tabs.size() != 5) {
      EXPECT_EQ(app->settings().Git.OpenRepos, c.tabs) << "saved";
    }
    if (!std::count(c.tabs.begin(), c.tabs.end(), "/e")) {
      EXPECT_FALSE(app->repoMemory.contains("/e")) << "a closed tab's memory goes";
    }
  }
}

TEST(RepoTabs, WrapAroundAndTheLastTab) {
  FakeHost host;
  auto app = newOnePart(&host, registerRepos);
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
  auto app = newOnePart(&host, registerRepos);
  app->openRepoTabs = {"/a", "/b", "/c"};
  app->setRepoTabsHeight(true, 1000);
  EXPECT_EQ(app->repoTabsHeight, 112);
  EXPECT_EQ(app->settings().Git.RepoTabsHeight, 112);
}

// Closing a repository's tab is logged, naming it, whether it was the shown
// one and how many stay open.
TEST_F(RepoOpenTest, ClosingARepositoryIsLogged) {
  testing::TempRepo a, b;
  a.CommitFile("a.txt", "a\n", "base");
  b.CommitFile("b.txt", "b\n", "base");
  open(a.Root());
  open(b.Root());
  testing::RecordingLogger rec;
  logging::SetDefault(rec.logger);
  struct Case {
    std::string path;
    bool shown;
    int64_t open;
  };
  const Case cases[] = {{real(a.Root()), false, 1}, {real(b.Root()), true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    app_->closeRepoTab(c.path);
    std::vector<logging::Record> closed;
    for (const logging::Record& r : rec.handler->Records()) {
      if (r.Message == "repo closed") closed.push_back(r);
    }
    rec.handler->TakeLines();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(testing::AttrOf<std::string>(closed[0], "name"), base::BaseName(c.path));
    EXPECT_EQ(testing::AttrOf<bool>(closed[0], "shown"), c.shown);
    EXPECT_EQ(testing::AttrOf<int64_t>(closed[0], "open"), c.open);
  }
  logging::SetDefault(logging::SLogger());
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
  EXPECT_TRUE(app_->gitRecent().empty());
  EXPECT_EQ(app_->toastMsg(), locales::MenuRecentCleared());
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
  EXPECT_FALSE(app_->errorMsg().empty()) << "the failure is reported";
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
