// The workspace page in a shown window over the real Git service: a code
// match found in a folder of another repository opens that repository, then
// its file at the match's line, relative to the repository's top folder;
// another repository shown leaves the page for its workbench; a bulk fetch
// that ends while a slow overview read runs replaces that read, so the page
// settles on what was fetched.

#include "views/workspace/widgets/workspace_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <limits>

#include "apperr/error.h"
#include "base/time.h"
#include "locales/catalog_gen.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/files/requests.h"
#include "views/framework/test_fakes.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/window_view.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::views {
namespace {

namespace L = locales;

// Answers every code search with the matches it holds.
class FixedWorkspace : public service::WorkspaceAPI {
 public:
  model::WorkspaceCodeSearch code;
  model::WorkspaceActivity activity;
  base::Result<std::vector<model::WorkspaceRepo>> WorkspaceOverview(const base::Context&,
                                                                    const std::vector<std::string>&,
                                                                    int64_t) override {
    return std::vector<model::WorkspaceRepo>{};
  }
  base::Result<model::WorkspaceActivity> WorkspaceActivity(const base::Context&,
                                                           const std::vector<std::string>&,
                                                           std::string_view, int64_t) override {
    return activity;
  }
  base::Result<model::WorkspaceCodeSearch> WorkspaceCodeSearch(
      const base::Context&, const std::vector<std::string>&, std::string_view,
      const model::WorkspaceCodeSearchOptions&) override {
    return code;
  }
  model::BulkSyncOutcome BulkSync(const base::Context&, const std::vector<std::string>&,
                                  std::string_view) override {
    return {};
  }
};

class WorkspacePageTest : public QtAppTest {
 protected:
  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }

  testing::TempRepo shown;
  testing::TempRepo other;
  FakeHost host;
  std::shared_ptr<FixedWorkspace> workspace = std::make_shared<FixedWorkspace>();
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

TEST_F(WorkspacePageTest, CodeMatchInAnotherRepositoryOpensItThenTheFileAtItsLine) {
  shown.CommitFile("a.txt", "a\n", "first");
  other.CommitFile("docs/readme.md", "one\ntwo\nneedle\n", "docs");
  workspace->code.Matches = {{.RepoPath = other.Root() + "/docs",
                              .RepoName = "docs",
                              .File = "readme.md",
                              .Line = 3,
                              .Preview = "needle"}};
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  services.Workspace = workspace;
  app = newTestApp(&host, config::Default(), std::move(services));
  app->gitRecentLoaded = true;
  std::vector<std::pair<std::string, int64_t>> opened;
  app->requests.handle<files::OpenAt>(
      [&](const files::OpenAt& args) { opened.emplace_back(args.path, args.line); });
  view = std::make_unique<WindowView>(*app);
  view->resize(1300, 900);
  view->show();
  app->openRepo(shown.Root());
  pump();
  ASSERT_TRUE(app->gitRepo);
  ASSERT_EQ(app->gitRepo->Root, shown.Root());

  app->openWorkspace();
  pump();
  auto* page = dynamic_cast<WorkspacePage*>(view->findChild<QWidget*>("workspacePage"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isVisible());
  page->tab(2)->click();
  pump();
  EXPECT_EQ(app->workspaceTab, 2);
  EXPECT_FALSE(page->codeSearchButton()->isEnabled());  // no query yet
  QTest::keyClicks(page->codeQuery(), "needle");
  pump();
  ASSERT_TRUE(page->codeSearchButton()->isEnabled());
  page->codeSearchButton()->click();
  pump();
  ASSERT_EQ(page->codeRows().size(), 1u);
  EXPECT_EQ(page->codeRows()[0]->accessibleDescription().toStdString(), "Open readme.md at line 3");

  page->codeRows()[0]->click();
  pump();
  EXPECT_EQ(app->router.Path(), "/workbench");
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, other.Root());
  EXPECT_FALSE(app->pendingCodeMatch);
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, int64_t>>{{"docs/readme.md", 3}}));
}

// A host on which the next overview read takes as long as nobody stops it: it
// ends, cancelled, only when its cancel is called.
class SlowOverviewHost : public FakeHost {
 public:
  bool holdNextOverview = false;

  CancelFunc Background(std::string name, WorkFunc work, DoneFunc done) override {
    if (name != "workspace.overview" || !std::exchange(holdNextOverview, false)) {
      return FakeHost::Background(std::move(name), std::move(work), std::move(done));
    }
    tasks.push_back(name);
    auto ended = std::make_shared<bool>(false);
    return [this, ended, done = std::move(done)] {
      if (std::exchange(*ended, true)) return;
      OnMain([done] { done(apperr::New(apperr::codes::Cancelled, "git.workspace", "cancelled")); });
    };
  }
};

// Long names, subjects and refs in a narrow window: each activity row keeps
// its texts inside the row and apart, the subject elided.
TEST_F(WorkspacePageTest, ActivityRowsKeepTheirTextsApart) {
  shown.CommitFile("a.txt", "a\n", "first");
  const auto commit = [&](std::string name, std::string subject, std::string author,
                          std::vector<std::string> refs) {
    model::WorkspaceActivityCommit c;
    c.RepoPath = shown.Root();
    c.RepoName = c.AvatarSeed = std::move(name);
    c.Hash = std::string(40, 'a');
    c.Short = "aaaaaaa";
    c.Subject = std::move(subject);
    c.Author = std::move(author);
    c.Time = base::Time::FromUnix(1700000000, 0);
    c.Refs = std::move(refs);
    return c;
  };
  workspace->activity.Commits = {
      commit("larkspire-desktop-client-with-a-long-name",
             "Read the workspace overview from disk without blocking the window while a "
             "repository on a slow network share answers",
             "Augusta Ada King, Countess of Lovelace",
             {"HEAD", "feature/workspace-overview-read-from-disk-in-the-background",
              "origin/feature/workspace-overview-read-from-disk-in-the-background"}),
      commit("design-tokens",
             "设计令牌：深色主题的对比度在所有表面上达到可读的标准，并记录例外情况", "林小雨",
             {"tag: v2.1.0-release-candidate-for-the-dark-theme"}),
      commit("a", "b", "c", {}),
  };
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  services.Workspace = workspace;
  app = newTestApp(&host, config::Default(), std::move(services));
  app->gitRecentLoaded = true;
  view = std::make_unique<WindowView>(*app);
  view->resize(800, 640);
  view->show();
  app->openRepo(shown.Root());
  pump();
  app->openWorkspace();
  pump();
  auto* page = dynamic_cast<WorkspacePage*>(view->findChild<QWidget*>("workspacePage"));
  ASSERT_NE(page, nullptr);
  page->tab(1)->click();
  pump();
  ASSERT_EQ(app->workspaceActivity.Commits.size(), 3u);
  int rows = 0;
  for (const model::WorkspaceActivityCommit& c : app->workspaceActivity.Commits) {
    const QString tip = QString::fromStdString(L::WorkspaceActivityOpenCommit(c.RepoName, c.Short));
    QAbstractButton* row = nullptr;
    for (QAbstractButton* b : view->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && b->accessibleDescription() == tip) row = b;
    }
    ASSERT_TRUE(row) << c.RepoName;
    ++rows;
    EXPECT_LE(row->mapTo(view.get(), QPoint(row->width(), 0)).x(), view->width()) << c.RepoName;
    std::vector<QRect> boxes;
    for (QLabel* l : row->findChildren<QLabel*>()) {
      if (!l->isVisible()) continue;
      const QRect box(l->mapTo(row, QPoint(0, 0)), l->size());
      EXPECT_TRUE(row->rect().contains(box)) << c.RepoName << " " << l->text().toStdString();
      for (const QRect& other : boxes) {
        EXPECT_FALSE(box.intersects(other)) << c.RepoName << " " << l->text().toStdString();
      }
      boxes.push_back(box);
    }
  }
  EXPECT_EQ(rows, 3);
}

// A list longer than the page scrolls: every activity row keeps the height
// its two lines need, each below the one before, whatever the window's
// height.
TEST_F(WorkspacePageTest, ActivityRowsKeepTheirHeightInAListLongerThanThePage) {
  shown.CommitFile("a.txt", "a\n", "first");
  for (int i = 0; i < 40; ++i) {
    model::WorkspaceActivityCommit c;
    c.RepoPath = shown.Root();
    c.RepoName = c.AvatarSeed = "repo";
    c.Hash = std::string(39, 'a') + std::to_string(i % 10);
    c.Short = "aaaaaa" + std::to_string(i % 10);
    c.Subject = "Commit number " + std::to_string(i);
    c.Author = "Ada";
    c.Time = base::Time::FromUnix(1700000000 - i * 3600, 0);
    c.Refs = {i == 0 ? "HEAD" : "tag: v" + std::to_string(i)};
    workspace->activity.Commits.push_back(std::move(c));
  }
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  services.Workspace = workspace;
  app = newTestApp(&host, config::Default(), std::move(services));
  app->gitRecentLoaded = true;
  view = std::make_unique<WindowView>(*app);
  app->openRepo(shown.Root());
  pump();
  app->openWorkspace();
  pump();
  auto* page = dynamic_cast<WorkspacePage*>(view->findChild<QWidget*>("workspacePage"));
  ASSERT_NE(page, nullptr);
  page->tab(1)->click();
  for (const QSize window : {QSize(1100, 900), QSize(900, 520)}) {
    SCOPED_TRACE(window.height());
    view->resize(window);
    view->show();
    pump();
    const std::vector<QAbstractButton*> rows = page->activityRows();
    ASSERT_EQ(rows.size(), 40u);
    int below = std::numeric_limits<int>::min();
    for (QAbstractButton* row : rows) {
      // The avatar, two lines of text and the row's padding.
      EXPECT_GE(row->height(), row->sizeHint().height());
      EXPECT_GE(row->height(), 40);
      const int top = row->mapTo(rows.front()->parentWidget(), QPoint(0, 0)).y();
      EXPECT_GE(top, below);
      below = top + row->height();
    }
  }
}

class WorkspaceBulkPageTest : public QtAppTest {
 protected:
  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }
  const model::WorkspaceRepo* row(const std::string& path) const {
    for (const auto& r : app->workspaceRows) {
      if (r.Path == path) return &r;
    }
    return nullptr;
  }

  testing::TempRepo origin{true};
  testing::TempRepo behind;  // its origin has a commit it has not fetched
  testing::TempRepo plain;
  SlowOverviewHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

TEST_F(WorkspaceBulkPageTest, AFetchEndingDuringASlowReadSettlesOnWhatItFetched) {
  behind.CommitFile("f.txt", "1\n", "one");
  behind.Git({"remote", "add", "origin", origin.Root()});
  behind.Git({"push", "-q", "-u", "origin", "main"});
  behind.CommitFile("f.txt", "2\n", "two");
  behind.Git({"push", "-q", "origin", "main"});
  behind.Git({"reset", "-q", "--hard", "HEAD~1"});
  behind.Git({"update-ref", "refs/remotes/origin/main", "HEAD"});
  plain.CommitFile("g.txt", "g\n", "first");

  auto git = service::Git::NewGit(nullptr, nullptr, {});
  service::Services services;
  services.Git = git;
  services.Workspace = git;
  app = newTestApp(&host, config::Default(), std::move(services));
  app->gitRecentLoaded = true;
  model::ProjectSnapshot snap;
  snap.Version = 1;
  snap.Repos = {{behind.Root(), "behind", "", "main", {}}, {plain.Root(), "plain", "", "main", {}}};
  app->ApplyProjectSnapshot(snap);
  view = std::make_unique<WindowView>(*app);
  view->resize(1300, 900);
  view->show();
  app->openRepo(behind.Root());
  pump();
  app->openWorkspace();
  pump();
  auto* page = dynamic_cast<WorkspacePage*>(view->findChild<QWidget*>("workspacePage"));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(app->workspaceRows.size(), 2u);
  ASSERT_TRUE(row(behind.Root()));
  EXPECT_EQ(row(behind.Root())->Behind, 0);

  // Another repository shown leaves the page for its workbench.
  app->openRepo(plain.Root());
  pump();
  EXPECT_EQ(app->router.Path(), "/workbench");
  EXPECT_FALSE(page->isVisible());
  app->openWorkspace();
  pump();
  ASSERT_TRUE(page->isVisible());

  // Refresh starts a read that takes long.
  host.holdNextOverview = true;
  page->refreshButton()->click();
  pump();
  ASSERT_TRUE(page->overviewBusy()->isVisible());

  // The bulk fetch ends while that read still runs: a read of what it
  // fetched replaces it, and the page settles.
  page->selectAll()->click();
  pump();
  ASSERT_TRUE(page->fetchButton()->isEnabled());
  page->fetchButton()->click();
  pump();
  EXPECT_FALSE(app->bulkSyncBusy());
  EXPECT_TRUE(app->bulkSyncOpen) << "the result dialog";
  EXPECT_FALSE(app->workspaceLoading()) << "stuck refreshing";
  EXPECT_FALSE(page->overviewBusy()->isVisible());
  ASSERT_TRUE(row(behind.Root()));
  EXPECT_EQ(row(behind.Root())->Behind, 1) << "the rows read before the fetch";
  EXPECT_TRUE(page->refreshButton()->isEnabled());

  // Leaving the page stops a slow read; the page reads again when shown.
  host.holdNextOverview = true;
  page->refreshButton()->click();
  pump();
  ASSERT_TRUE(app->workspaceLoading());
  app->Navigate("/workbench");
  pump();
  EXPECT_FALSE(app->workspaceLoading());
  app->openWorkspace();
  pump();
  EXPECT_FALSE(app->workspaceLoading());
  EXPECT_FALSE(page->overviewBusy()->isVisible());
  EXPECT_TRUE(app->workspaceLoaded);
}

}  // namespace
}  // namespace larkspire::views
