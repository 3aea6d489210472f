// The Stashes tab's widgets offscreen over the stashes part alone: 1,000
// stashes make a list of 240 px that keeps the selected row over a reload of
// the same list; a message with a line feed and markup is painted as one
// plain line, its tabs to the next stop; the detail offers the restore of ticked files and the drop
// of several chosen stashes, and a file row's "Hunks…" link opens the hunk picker.

#include "views/stashes/widgets/stashes_pane.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/framework/fake_stashes.h"
#include "views/framework/format.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/painted_text.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/qt_text.h"
#include "views/session/part_fixture.h"
#include "views/stashes/stashes_part.h"
#include "views/stashes/widgets/stash_lists.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class StashesPaneTest : public PartTest<StashesPart, registerStashes, QtAppTest> {
 protected:
  StashesPaneTest() {
    for (int i = 0; i < 1000; ++i) {
      app_->gitStashes.push_back({"stash@{" + std::to_string(i) + "}",
                                  i == 1   ? "<b>two</b>\nlines"
                                  : i == 2 ? "WIP:\tparser"
                                           : "work " + std::to_string(i),
                                  base::Time::FromUnix(1700000000 - i, 0)});
    }
    app_->gitStashSelected = 0;
  }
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
  // A tab of a message reaches the next stop.
  EXPECT_TRUE(painted.contains("WIP:    parser")) << painted.join("|").toStdString();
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
  FrameworkFixture::services(*app_).SetRole<service::StashesAPI>(std::make_shared<FakeStashes>());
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

}  // namespace
}  // namespace larkspire::views
