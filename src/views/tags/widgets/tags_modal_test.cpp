// The Tags dialog offscreen over a real repository of 10,000 tags: the list
// keeps the selected tag and its scroll position through reloads, one of
// them after a new tag sorted in above; the filter narrows the rows per
// keystroke; names with markup and control characters are painted as plain
// text; the buttons follow the selection.

#include "views/tags/widgets/tags_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/qt_text.h"
#include "views/session/part_fixture.h"
#include "views/tags/tags_part.h"

namespace larkspire::views {
namespace {

constexpr int kTags = 10'000;

class TagsModalTest : public GitPartTest<TagsPart, registerTags, QtAppTest> {
 protected:
  // 10,000 lightweight tags "t00000" … at HEAD, written in one update-ref.
  void manyTags() {
    repo_.CommitFile("a.txt", "a\n", "first");
    const std::string head(base::TrimSpace(repo_.Head()));
    const std::string script = scratch_.Join("refs.txt");
    {
      std::ofstream out(script);
      for (int i = 0; i < kTags; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "t%05d", i);
        out << "create refs/tags/" << name << " " << head << "\n";
      }
    }
    ASSERT_EQ(std::system(
                  ("git -C '" + repo_.Root() + "' update-ref --stdin < '" + script + "'").c_str()),
              0);
  }

  void pump(TagsModal& modal) {
    host_.Drain();
    modal.sync();
    QApplication::processEvents();
  }

  testing::TempRepo repo_;
};

TEST_F(TagsModalTest, TenThousandTagsKeepTheSelectedTagAndTheScrollThroughReloads) {
  manyTags();
  open(repo_.Root());
  app_->openTags();
  host_.Drain();
  ASSERT_EQ(app_->gitTags.size(), size_t(kTags));

  TagsModal modal(*app_);
  modal.resize(620, 760);
  modal.show();
  pump(modal);
  TagList* list = modal.list();
  ASSERT_EQ(list->model()->rowCount(), kTags);
  EXPECT_EQ(list->height(), 240);

  // the user picks a row deep in the list
  list->setCurrentIndex(list->model()->index(6000, 0));
  list->scrollTo(list->currentIndex(), QAbstractItemView::PositionAtCenter);
  pump(modal);
  ASSERT_EQ(app_->gitTagSelected, 6000);
  ASSERT_EQ(app_->selectedTag()->Name, "t06000");
  const int scroll = list->verticalScrollBar()->value();
  ASSERT_GT(scroll, 0);

  // the same tags again: nothing moves
  app_->reloadTags();
  pump(modal);
  EXPECT_EQ(app_->gitTagSelected, 6000);
  EXPECT_EQ(list->currentIndex().row(), 6000);
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);

  // a tag sorted in above: the same tag stays selected, the view stays put
  repo_.Git({"tag", "a-first"});
  app_->reloadTags();
  pump(modal);
  ASSERT_EQ(list->model()->rowCount(), kTags + 1);
  EXPECT_EQ(app_->selectedTag()->Name, "t06000");
  EXPECT_EQ(list->currentIndex().row(), app_->gitTagSelected);
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);

  // the filter narrows per keystroke and clamps the selection
  QLineEdit* search = modal.findChild<QLineEdit*>();
  for (QLineEdit* e : modal.findChildren<QLineEdit*>()) {
    if (e->parentWidget() && e->parentWidget()->objectName() == "tagSearch") search = e;
  }
  ASSERT_NE(search, nullptr);
  search->setFocus();
  QTest::keyClicks(search, "t0999");
  pump(modal);
  EXPECT_EQ(app_->gitTagSearch, "t0999");
  EXPECT_EQ(list->model()->rowCount(), 10);
  EXPECT_EQ(app_->gitTagSelected, 9);
  EXPECT_EQ(app_->selectedTag()->Name, "t09999");
}

TEST_F(TagsModalTest, NamesArePlainTextAndTheButtonsFollowTheSelection) {
  model::Repo repo;
  repo.ID = repo.Root = "/r";
  app_->gitRepo = repo;
  model::Tag plain;
  plain.Name = "<b>v1</b>\x1b[31m";
  plain.Target = "0123456789abcdef0123456789abcdef01234567";
  model::Tag annotated = plain;
  annotated.Name = "v2";
  annotated.Annotated = true;
  annotated.Message = "Release <i>two</i>";
  app_->gitTags = {plain, annotated};
  app_->gitTagSelected = 0;
  app_->tagsOpen = true;
  TagsModal modal(*app_);
  modal.resize(620, 760);
  modal.show();
  pump(modal);

  auto button = [&](const char* name) {
    auto* b = modal.findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  auto* cardName = modal.findChild<QLabel*>("tagCardName");
  ASSERT_NE(cardName, nullptr);
  EXPECT_EQ(cardName->textFormat(), Qt::PlainText);
  EXPECT_TRUE(cardName->text().startsWith("<b>v1</b>"));
  EXPECT_FALSE(cardName->text().contains(QChar(0x1b))) << "the escape is shown, not sent";
  auto* line = modal.findChild<QLabel*>("tagCardLine");
  EXPECT_EQ(line->text(), qs(locales::WorkbenchTagTarget("0123456789ab")));

  EXPECT_FALSE(button("tagVerifyButton")->isEnabled()) << "a lightweight tag";
  EXPECT_FALSE(button("tagPush")->isEnabled()) << "no remotes";
  EXPECT_TRUE(button("tagRename")->isEnabled());
  EXPECT_FALSE(button("tagDeleteMany")->isVisibleTo(&modal));

  // a Ctrl-click adds a row to the multi-selection
  TagList* list = modal.list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualRect(list->model()->index(1, 0)).center());
  pump(modal);
  EXPECT_EQ(app_->gitTagSelection, (std::set<std::string>{"v2", plain.Name}));
  app_->selectTagRow(1);
  model::Remote origin;
  origin.Name = "origin";
  app_->gitRemotes = {origin};
  pump(modal);
  EXPECT_TRUE(button("tagVerifyButton")->isEnabled());
  EXPECT_TRUE(button("tagPush")->isEnabled());
  EXPECT_TRUE(button("tagDeleteMany")->isVisibleTo(&modal));
  EXPECT_EQ(app_->gitTagRemote, "origin");
}

// The verification shown belongs to a listed tag: once its tag is deleted,
// the dialog shows only the selected tag's card.
TEST_F(TagsModalTest, ADeletedTagsVerificationGoesWithIt) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"tag", "-a", "-m", "one", "v1"});
  repo_.Git({"tag", "-a", "-m", "two", "v2"});
  open(repo_.Root());
  app_->openTags();
  host_.Drain();
  TagsModal modal(*app_);
  modal.resize(620, 760);
  modal.show();
  pump(modal);
  TagList* list = modal.list();
  ASSERT_EQ(list->model()->rowCount(), 2);
  auto* verify = modal.findChild<QWidget*>("tagVerify");
  auto* cardName = modal.findChild<QLabel*>("tagCardName");
  ASSERT_NE(verify, nullptr);
  ASSERT_NE(cardName, nullptr);
  auto click = [&](const char* name) {
    auto* b = modal.findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->isEnabled()) << name;
    QTest::mouseClick(b, Qt::LeftButton);
    pump(modal);
  };

  for (int row = 0; row < 2; ++row) {
    list->setCurrentIndex(list->model()->index(row, 0));
    pump(modal);
    if (app_->selectedTag()->Name == "v1") break;
  }
  ASSERT_EQ(app_->selectedTag()->Name, "v1");
  click("tagVerifyButton");
  ASSERT_TRUE(verify->isVisible());
  ASSERT_EQ(app_->tagVerifyName, "v1");

  click("tagDelete");
  ASSERT_TRUE(app_->confirmOpen());
  app_->confirmAccept();
  pump(modal);
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_EQ(list->model()->rowCount(), 1);
  ASSERT_NE(app_->selectedTag(), nullptr);
  EXPECT_EQ(app_->selectedTag()->Name, "v2");
  EXPECT_EQ(cardName->text(), "v2");
  EXPECT_FALSE(verify->isVisible()) << app_->tagVerifyName;
}

}  // namespace
}  // namespace larkspire::views
