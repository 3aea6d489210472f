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
#include <QScrollArea>
#include <QTest>

#include "apperr/error.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/files/requests.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"
#include "views/workspace/widgets/workspace_page_fixture.h"
#include "views/workspace/workspace_part.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::views {
namespace {

class WorkspacePageTest : public QtAppTest {
 protected:
  void pump() {
    pumpWith(host, [this] { view->sync(); });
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

// The sync result's rows: a skipped row says why in the row, a failed
// row's reason is drawn whole however long, and a long path is cut in its
// middle, keeping the folder's own name.
TEST_F(WorkspacePageTest, TheSyncResultRowsShowTheirReasonsWhole) {
  app = newTestApp(&host);
  view = std::make_unique<WindowView>(*app);
  view->resize(1300, 900);
  view->show();
  model::BulkSyncResult dirty{.Path = "/home/ada/src/api-gateway", .Name = "api-gateway"};
  dirty.Skipped = true;
  dirty.Reason = model::bulk_sync_reason::Dirty;
  const std::string deep = "/home/ada/src/" + std::string(60, 'n') + "/design-tokens";
  model::BulkSyncResult diverged{.Path = deep, .Name = "design-tokens"};
  diverged.Reason = model::bulk_sync_reason::Diverged;
  diverged.Error = "git_rejected";
  diverged.Ahead = 2;
  diverged.Behind = 3;
  diverged.Message = "fatal: Not possible to fast-forward, aborting.";
  model::BulkSyncReport report{.Op = "pull", .Total = 2, .Skipped = 1, .Failed = 1};
  report.Results = {dirty, diverged};
  app->bulkSyncReport = report;
  app->bulkSyncOpen = true;
  pump();
  QWidget* panel = view->dialogs().panel(kWorkspaceBulkResultDialog);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  auto* list = panel->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);

  for (const model::BulkSyncResult& r : report.Results) {
    SCOPED_TRACE(r.Name);
    auto* row = panel->findChild<QWidget*>(QString::fromStdString("workspaceBulkRow:" + r.Path));
    ASSERT_NE(row, nullptr);
    auto* detail = row->findChild<QLabel*>("workspaceBulkDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->text().toStdString(), workspaceBulkRowDetail(r));
    // Drawn whole: the text, wrapped to the label's width where it must,
    // takes no more room than the label has, and the label lies inside
    // what the scrolling list shows.
    const QRect need = detail->fontMetrics().boundingRect(QRect(0, 0, detail->width(), 100000),
                                                          Qt::TextWordWrap, detail->text());
    EXPECT_LE(need.height(), detail->height()) << "cut";
    QWidget* viewport = list->viewport();
    const QRect drawn(detail->mapTo(viewport, QPoint(0, 0)), detail->size());
    EXPECT_TRUE(viewport->rect().contains(drawn)) << "past the list's right edge";
  }
  auto* deepRow = panel->findChild<QWidget*>(QString::fromStdString("workspaceBulkRow:" + deep));
  ASSERT_NE(deepRow, nullptr);
  auto* path = deepRow->findChild<QLabel*>("workspaceBulkPath");
  ASSERT_NE(path, nullptr);
  const QString drawn = path->text();
  EXPECT_TRUE(drawn.startsWith("/home/ada/")) << drawn.toStdString();
  EXPECT_TRUE(drawn.endsWith("/design-tokens")) << drawn.toStdString();
  EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
}

class WorkspaceBulkPageTest : public QtAppTest {
 protected:
  void pump() {
    pumpWith(host, [this] { view->sync(); });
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
