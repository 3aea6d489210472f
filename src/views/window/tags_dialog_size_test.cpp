// The Tags dialog in a shown window over a real repository keeps its size
// while it is open: creating the first tags, selecting one with a message or
// without, and verifying one leave the panel, the create button and Close
// where they were.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <ostream>

#include "views/kit/dialog_stack.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class TagsDialogSizeTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    repo.Git({"config", "user.name", "Tester"});
    repo.Git({"config", "user.email", "tester@example.com"});
    repo.CommitFile("a.txt", "a\n", "first");
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  }

  template <class W>
  W* part(const char* name) {
    QWidget* panel = view->dialogs().panel(kTagsDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }

  // Where the panel lies and where two of its controls lie in the window.
  struct Placement {
    QRect panel, create, close;
    bool operator==(const Placement&) const = default;
    friend void PrintTo(const Placement& p, std::ostream* os) {
      for (const QRect& r : {p.panel, p.create, p.close}) {
        *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ") ";
      }
    }
  };
  Placement placement() {
    QWidget* panel = view->dialogs().panel(kTagsDialog);
    const auto at = [&](QWidget* w) {
      return QRect(w->mapTo(view.get(), QPoint(0, 0)), w->size());
    };
    return {at(panel), at(part<QWidget>("tagCreate")), at(part<QWidget>("tagsClose"))};
  }

  void create(const std::string& name, const std::string& message) {
    QLineEdit* field = part<QLineEdit>("tagName");
    field->setFocus();
    QTest::keyClicks(field, QString::fromStdString(name));
    auto* annotated = part<QCheckBox>("tagAnnotated");
    if (annotated->isChecked() != !message.empty()) QTest::mouseClick(annotated, Qt::LeftButton);
    pump();
    if (!message.empty())
      QTest::keyClicks(part<QLineEdit>("tagMessage"), QString::fromStdString(message));
    pump();
    part<QPushButton>("tagCreate")->click();
    pump();
  }
};

TEST_F(TagsDialogSizeTest, CreatingSelectingAndVerifyingLeaveTheDialogAsItWas) {
  app->openTagsAt("HEAD");
  pump();
  ASSERT_TRUE(view->dialogs().panel(kTagsDialog));
  ASSERT_TRUE(part<QWidget>("tagTarget")->isVisible());
  const Placement opened = placement();

  create("v1", "The first release");
  ASSERT_EQ(app->gitTags.size(), 1u);
  EXPECT_EQ(placement(), opened) << "after the first tag";
  create("light", "");
  ASSERT_EQ(app->gitTags.size(), 2u);
  EXPECT_EQ(placement(), opened) << "after the second tag";

  auto* list = part<QListView>("tagList");
  for (int row : {0, 1, 0}) {
    const QRect at = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    pump();
    ASSERT_EQ(app->gitTagSelected, row);
    EXPECT_EQ(placement(), opened) << "row " << row << " selected";
  }
  if (!app->selectedTag()->Annotated) {
    const QRect at = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    pump();
  }
  ASSERT_TRUE(app->selectedTag()->Annotated);

  part<QPushButton>("tagVerifyButton")->click();
  pump();
  ASSERT_FALSE(app->tagVerifyBusy);
  ASSERT_TRUE(part<QWidget>("tagVerify")->isVisible());
  EXPECT_EQ(placement(), opened) << "after the verification";
  // The list gives way to what would not fit beside it, never below three rows.
  EXPECT_GE(list->height(), 3 * 28);
}

}  // namespace
}  // namespace larkspire::views
