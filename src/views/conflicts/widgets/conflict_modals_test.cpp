// The resolver and the whole-file editor offscreen in a whole window over real
// merges: block 1 by "Use ours" and block 2 written by hand stage the file; a
// CRLF file saved from the editor stays CRLF; a thousand blocks make only the
// cards in view; in the smallest window the actions below the cards cover
// none of them, in either language; once the last block is resolved the
// dialog's texts stay at its top and its actions at its bottom.

#include "views/conflicts/widgets/conflict_modals.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "locales/application.h"
#include "views/conflicts/requests.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/held_layout_checks.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

std::string shownLanguage;
std::string languageNow() {
  return shownLanguage;
}

std::string twoBlocks(const std::string& a, const std::string& b, const std::string& nl) {
  std::string out;
  for (const std::string& l :
       {std::string("l1"), a, std::string("l3"), std::string("l4"), std::string("l5"),
        std::string("l6"), std::string("l7"), b, std::string("l9")}) {
    out += l + nl;
  }
  return out;
}

class ConflictModalsTest : public RepoWindowTest {
 protected:
  void conflictMerge(const std::string& nl) {
    repo.CommitFile("f.txt", twoBlocks("A", "B", nl), "base");
    repo.Git({"checkout", "-q", "-b", "topic"});
    repo.CommitFile("f.txt", twoBlocks("theirs1", "theirs2", nl), "theirs");
    repo.Git({"checkout", "-q", "-"});
    repo.CommitFile("f.txt", twoBlocks("ours1", "ours2", nl), "ours");
    ASSERT_NE(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
  }
  std::vector<QWidget*> cards() {
    std::vector<QWidget*> out;
    for (QWidget* w : view->findChildren<QWidget*>("conflictBlockCard")) {
      if (w->isVisible()) out.push_back(w);
    }
    std::ranges::sort(out, {}, [](QWidget* w) { return w->y(); });
    return out;
  }
  template <class W>
  W* in(QWidget* parent, const char* name) {
    return parent->findChild<W*>(name);
  }
};

TEST_F(ConflictModalsTest, OursForBlockOneHandForBlockTwoStagesTheFile) {
  conflictMerge("\n");
  openRepoWindow();
  app->requests.ask(conflicts::OpenBlocks{"f.txt"});
  pump();
  ASSERT_EQ(cards().size(), 2u);
  auto* ours = in<QPushButton>(cards()[0], "conflictUseOurs");
  ASSERT_NE(ours, nullptr);
  QTest::mouseClick(ours, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->errorMsg.empty()) << app->errorMsg;
  ASSERT_EQ(cards().size(), 1u);
  QWidget* card = cards()[0];
  auto* apply = in<QPushButton>(card, "conflictApplyResult");
  EXPECT_FALSE(apply->isEnabled());  // a blank draft
  auto* draft = in<QPlainTextEdit>(card, "conflictDraft");
  draft->setFocus();
  QTest::keyClicks(draft, "by hand");
  pump();
  ASSERT_TRUE(apply->isEnabled());
  QTest::mouseClick(apply, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->errorMsg.empty()) << app->errorMsg;
  EXPECT_TRUE(app->conflictResolved);
  EXPECT_TRUE(cards().empty());
  EXPECT_EQ(repo.Read("f.txt"), twoBlocks("ours1", "by hand", "\n"));
  EXPECT_TRUE(repo.Git({"ls-files", "-u"}).empty());
  EXPECT_EQ(repo.Git({"diff", "--cached", "--name-only"}), "f.txt\n");
}

// The dialog keeps its size when the last card goes: the room the cards
// leave lies above the actions, the texts keep their place and height.
TEST_F(ConflictModalsTest, ResolvingTheLastBlockLeavesTheRoomAboveTheActions) {
  conflictMerge("\n");
  openRepoWindow();
  app->requests.ask(conflicts::OpenBlocks{"f.txt"});
  pump();
  QWidget* panel = view->dialogs().panel(kConflictBlocksDialog);
  ASSERT_TRUE(panel);
  auto* body = in<QWidget>(panel, "conflictResolverModal");
  auto* path = in<QWidget>(panel, "conflictPath");
  auto* edit = in<QWidget>(panel, "conflictEditFile");
  ASSERT_TRUE(body && path && edit);
  const int panelHeight = panel->height();
  const HeldLayout opened = heldLayout(*body, *path, *edit);
  while (!cards().empty()) {
    QTest::mouseClick(in<QPushButton>(cards()[0], "conflictUseOurs"), Qt::LeftButton);
    pump();
  }
  ASSERT_TRUE(app->conflictResolved);
  EXPECT_EQ(panel->height(), panelHeight);
  EXPECT_EQ(heldLayout(*body, *path, *edit), opened);
  expectTextsAtTheirHeight(*body);
}

TEST_F(ConflictModalsTest, CRLFFileSavedFromTheEditorStaysCRLF) {
  conflictMerge("\r\n");
  openRepoWindow();
  app->openConflictBlocks("f.txt");
  pump();
  auto* edit = view->findChild<QPushButton*>("conflictEditFile");
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->conflictEditorOpen);
  auto* text = view->findChild<QPlainTextEdit*>("conflictEditorText");
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->toPlainText().contains(QChar('\r')));
  // the user's text: both blocks by hand
  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, "l1");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "mine");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "l3");
  pump();
  QTest::mouseClick(view->findChild<QPushButton*>("conflictEditorSave"), Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->errorMsg.empty()) << app->errorMsg;
  EXPECT_TRUE(app->conflictResolved);
  EXPECT_EQ(repo.Read("f.txt"), "l1\r\nmine\r\nl3");
  EXPECT_TRUE(repo.Git({"ls-files", "-u"}).empty());
}

TEST_F(ConflictModalsTest, AThousandBlocksMakeOnlyTheCardsInView) {
  std::string base, ours, theirs;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    base += "keep" + n + "\nk\nk\nk\nbase" + n + "\n";
    ours += "keep" + n + "\nk\nk\nk\nours" + n + "\n";
    theirs += "keep" + n + "\nk\nk\nk\ntheirs" + n + "\n";
  }
  repo.CommitFile("big.txt", base, "base");
  repo.Git({"checkout", "-q", "-b", "topic"});
  repo.CommitFile("big.txt", theirs, "theirs");
  repo.Git({"checkout", "-q", "-"});
  repo.CommitFile("big.txt", ours, "ours");
  ASSERT_NE(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
  openRepoWindow();
  app->openConflictBlocks("big.txt");
  pump();
  ASSERT_EQ(app->conflictBlocks.size(), 1000u);
  const size_t made = view->findChildren<QWidget*>("conflictBlockCard").size();
  EXPECT_GE(made, 1u);
  EXPECT_LE(made, 6u);
  auto* list = view->findChild<QAbstractScrollArea*>("conflictCardList");
  ASSERT_NE(list, nullptr);
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  pump();
  EXPECT_LE(view->findChildren<QWidget*>("conflictBlockCard").size(), 12u);
  ASSERT_FALSE(cards().empty());
}

TEST_F(ConflictModalsTest, InTheSmallestWindowTheActionsCoverNoCard) {
  conflictMerge("\n");
  openRepoWindow();
  view->resize(860, 620);  // the main window's minimum size
  app->openConflictBlocks("f.txt");
  pump();
  locales::SetLocaleProvider(&languageNow);
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    shownLanguage = language;
    pump();
    auto* modal = view->findChild<QWidget*>("conflictResolverModal");
    auto* list = view->findChild<QWidget*>("conflictCardList");
    ASSERT_TRUE(modal && list);
    const QRect listRect(list->mapTo(modal, QPoint(0, 0)), list->size());
    const QRect modalRect(QPoint(0, 0), modal->size());
    for (const char* name :
         {"conflictAllOurs", "conflictAllTheirs", "conflictAllBoth", "conflictEditFile"}) {
      auto* b = view->findChild<QPushButton*>(name);
      ASSERT_TRUE(b && b->isVisible()) << name;
      const QRect r(b->mapTo(modal, QPoint(0, 0)), b->size());
      EXPECT_FALSE(r.intersects(listRect)) << name;
      EXPECT_TRUE(modalRect.contains(r)) << name << " lies within the resolver";
      EXPECT_GE(b->width(), b->sizeHint().width()) << name << " keeps its whole label";
    }
  }
  locales::SetLocaleProvider(nullptr);
}

}  // namespace
}  // namespace larkspire::views
