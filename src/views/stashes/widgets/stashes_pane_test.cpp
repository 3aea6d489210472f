// The Stashes tab's widgets offscreen: 1,000 stashes make a list of 240 px
// that keeps the selected row over a reload of the same list; a message
// with a line feed and markup is painted as one plain line; the detail
// offers the restore of ticked files and the drop of several chosen stashes,
// and a file row's "Hunks…" link opens the hunk picker.

#include "views/stashes/widgets/stashes_pane.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "base/path.h"
#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_stashes.h"
#include "views/framework/format.h"
#include "views/framework/test_fakes.h"
#include "views/kit/painted_text.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/qt_text.h"
#include "views/stashes/widgets/stash_lists.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class StashesPaneTest : public QtAppTest {
 protected:
  StashesPaneTest() : app_(newTestApp(&host_)) {
    for (int i = 0; i < 1000; ++i) {
      app_->gitStashes.push_back({"stash@{" + std::to_string(i) + "}",
                                  i == 1 ? "<b>two</b>\nlines" : "work " + std::to_string(i),
                                  base::Time::FromUnix(1700000000 - i, 0)});
    }
    app_->gitStashSelected = 0;
  }
  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(StashesPaneTest, AThousandStashesScrollInAFixedListAndKeepTheRow) {
  StashesPane pane(*app_);
  pane.resize(320, 700);
  pane.show();
  pane.sync();
  ASSERT_EQ(pane.bodyIndex(), 0);
  QListView* list = pane.list();
  ASSERT_EQ(list->model()->rowCount(), 1000);
  EXPECT_EQ(list->parentWidget()->height(), 240);
  const QStringList painted = kit::paintedTexts(*list);
  EXPECT_TRUE(painted.contains("<b>two</b>⟨U+000A⟩lines")) << painted.join("|").toStdString();
  EXPECT_TRUE(painted.contains(qs(formatRelativeTime(app_->gitStashes[1].Time))));

  list->setCurrentIndex(list->model()->index(500, 0));
  EXPECT_EQ(app_->gitStashSelected, 500);
  pane.sync();  // the same list: no reset, the row stays
  EXPECT_EQ(list->currentIndex().row(), 500);

  app_->setStashSearch("nothing");
  pane.sync();
  EXPECT_EQ(pane.bodyIndex(), 3);
}

TEST_F(StashesPaneTest, DetailOffersRestoreOfTickedFilesAndSeveralDrops) {
  StashDetailPane detail(*app_);
  detail.resize(700, 600);
  detail.show();
  app_->gitStashFiles = {{"src/a.txt", "M", 1, 1, false}, {"b.bin", "M", 0, 0, true}};
  app_->gitStashFileChosen = {false, true};
  app_->gitStashSelection = {"stash@{0}", "stash@{3}"};
  detail.sync();
  ASSERT_EQ(detail.bodyIndex(), 0);
  bool restore = false, dropMany = false;
  for (QPushButton* b : detail.findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(&detail)) continue;
    restore = restore || b->text() == QString::fromStdString(L::WorkbenchRestoreStashSelected("1"));
    dropMany = dropMany || b->text() == QString::fromStdString(L::WorkbenchDropStashes("2"));
  }
  EXPECT_TRUE(restore);
  EXPECT_TRUE(dropMany);
  EXPECT_EQ(app_->chosenStashPaths(), std::vector<std::string>{"b.bin"});

  app_->setStashSearch("nothing");
  detail.sync();
  EXPECT_EQ(detail.bodyIndex(), 2);
}

TEST_F(StashesPaneTest, TheHunksLinkOpensThePickerOnlyForFilesThatTakeHunks) {
  // the picker opens over the stashes role and a shown repository; its diff
  // load stays queued on the fake host
  app_->services.SetRole<service::StashesAPI>(std::make_shared<FakeStashes>());
  model::Repo repo;
  repo.ID = repo.Root = "/home/me/src/larkspire";
  app_->gitRepo = repo;
  StashDetailPane detail(*app_);
  detail.resize(700, 600);
  detail.show();
  app_->gitStashFiles = {
      {"src/a.txt", "M", 1, 1, false}, {"b.bin", "M", 0, 0, true}, {"gone.txt", "D", 0, 3, false}};
  detail.sync();
  auto* files = detail.findChild<StashFilesView*>();
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->hunksLinkRect(files->model()->index(1, 0)).isEmpty());
  EXPECT_TRUE(files->hunksLinkRect(files->model()->index(2, 0)).isEmpty());
  const QRect link = files->hunksLinkRect(files->model()->index(0, 0));
  ASSERT_FALSE(link.isEmpty());
  QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, link.center());
  EXPECT_TRUE(app_->stashHunksOpen);
  EXPECT_EQ(app_->stashHunksRef, "stash@{0}");
  EXPECT_EQ(app_->stashHunksPath, "src/a.txt");
}

// The worktree rows under the list, over a real repository with a linked
// worktree: a click on the linked one opens it in a repository tab; the
// current one is no button.
class WorktreeRowsTest : public QtAppTest {
 protected:
  WorktreeRowsTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    svc_.git->SetOnRepoChange({});
    service::Services services;
    services.Git = svc_.git;
    app_ = newTestApp(&host_, config::Default(), services);
  }
  void drain() {
    while (host_.Drain() > 0) {
    }
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(WorktreeRowsTest, AClickOnALinkedWorktreeOpensItInATab) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  const std::string linked = base::EvalSymlinks(scratch_.Path()).value() + "/hotfix";
  repo.Git({"worktree", "add", "-b", "hotfix", linked});
  app_->openRepo(repo.Root());
  drain();
  app_->showWorkbenchTab(4);
  drain();
  ASSERT_EQ(app_->gitWorktrees.size(), 2u);

  StashesPane pane(*app_);
  pane.resize(320, 700);
  pane.show();
  pane.sync();
  const QList<QAbstractButton*> rows =
      pane.findChildren<QAbstractButton*>("worktreeRow", Qt::FindChildrenRecursively);
  ASSERT_EQ(rows.size(), 2);
  const std::string root = app_->gitRepo->Root;
  for (QAbstractButton* row : rows) {
    const bool current = row->accessibleName().toStdString() == root;
    SCOPED_TRACE(row->accessibleName().toStdString());
    EXPECT_EQ(row->focusPolicy() == Qt::StrongFocus, !current) << "only the linked one acts";
    if (!current) continue;
    QTest::mouseClick(row, Qt::LeftButton);
    drain();
    EXPECT_EQ(app_->gitRepo->Root, root) << "the current worktree is shown already";
  }
  QAbstractButton* other = rows[0]->accessibleName().toStdString() == root ? rows[1] : rows[0];
  QTest::mouseClick(other, Qt::LeftButton);
  drain();
  ASSERT_TRUE(app_->repoReady());
  EXPECT_EQ(app_->gitRepo->Root, linked);
  EXPECT_NE(std::find(app_->openRepoTabs.begin(), app_->openRepoTabs.end(), linked),
            app_->openRepoTabs.end());
}

}  // namespace
}  // namespace larkspire::views
