// The Stashes tab's widgets offscreen: 1,000 stashes make a list of 240 px
// that keeps the selected row over a reload of the same list; a message
// with a line feed and markup is one plain line; the detail offers the
// restore of ticked files and the drop of several chosen stashes.

#include "views/stashes/widgets/stashes_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QPushButton>

#include "locales/catalog_gen.h"
#include "views/framework/test_fakes.h"
#include "views/kit/qt_app_fixture.h"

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
  const QString two = list->model()->index(1, 0).data().toString();
  EXPECT_TRUE(two.startsWith("<b>two</b>⟨U+000A⟩lines\n")) << two.toStdString();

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

}  // namespace
}  // namespace larkspire::views
