// The resolver and the whole-file editor offscreen over the conflicts part
// alone, over real merges: block 1 by "Use ours" and block 2 written by hand
// stage the file; a CRLF file saved from the editor stays CRLF; a thousand
// blocks make only the cards in view; once the last block is resolved the
// dialog's texts stay at its top and its actions at its bottom.

#include "views/conflicts/widgets/conflict_modals.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "testing/temp_repo.h"
#include "views/conflicts/conflict_merge_fixture.h"
#include "views/conflicts/conflicts_part.h"
#include "views/conflicts/requests.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/held_layout_checks.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// Runs the conflicts part with its dialogs over a temporary repository. The constructor body
// registers the dialogs on the stack of dialogs_, a member built from the base class's app_, so
// app_ must exist before this class's members do.
class ConflictModalsTest : public GitPartTest<ConflictsPart, registerConflicts, QtAppTest> {
 protected:
  ConflictModalsTest() { registerConflictModals(dialogs_.dialogs(), *app_); }

  void conflictMerge(const std::string& nl) { mergeWithTwoBlocks(repo_, nl); }
  // Gives the visible cards from top to bottom. findChildren also finds hidden cards, and its
  // order need not be the order on screen, so hidden ones are dropped and the rest sorted by y;
  // cards()[0] is then the topmost block still open.
  std::vector<QWidget*> cards() {
    std::vector<QWidget*> out;
    for (QWidget* w : dialogs_.findChildren<QWidget*>("conflictBlockCard")) {
      if (w->isVisible()) out.push_back(w);
    }
    std::ranges::sort(out, {}, [](QWidget* w) { return w->y(); });
    return out;
  }
  // Searches the whole subtree for both the type W and the object name, and gives null when either
  // does not match.
  template <class W>
  W* in(QWidget* parent, const char* name) {
    return parent->findChild<W*>(name);
  }

  testing::TempRepo repo_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(ConflictModalsTest, OursForBlockOneHandForBlockTwoStagesTheFile) {
  conflictMerge("\n");
  open(repo_.Root());
  app_->requests.ask(conflicts::OpenBlocks{"f.txt"});
  dialogs_.pump();
  ASSERT_EQ(cards().size(), 2u);
  auto* ours = in<QPushButton>(cards()[0], "conflictUseOurs");
  ASSERT_NE(ours, nullptr);
  QTest::mouseClick(ours, Qt::LeftButton);
  dialogs_.pump();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  // A resolved block loses its card, so two cards become one.
  ASSERT_EQ(cards().size(), 1u);
  // The list is read again because index 0 now means block 2, not the card clicked above.
  QWidget* card = cards()[0];
  auto* apply = in<QPushButton>(card, "conflictApplyResult");
  EXPECT_FALSE(apply->isEnabled());  // a blank draft
  auto* draft = in<QPlainTextEdit>(card, "conflictDraft");
  draft->setFocus();
  QTest::keyClicks(draft, "by hand");
  dialogs_.pump();
  ASSERT_TRUE(apply->isEnabled());
  QTest::mouseClick(apply, Qt::LeftButton);
  dialogs_.pump();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->conflictResolved);
  EXPECT_TRUE(cards().empty());
  // Each block keeps its own answer: "ours1" from the button in the first, the typed "by hand" in
  // the second.
  EXPECT_EQ(repo_.Read("f.txt"), twoBlocks("ours1", "by hand", "\n"));
  // ls-files -u lists the index entries of unmerged paths, so empty output means the conflict is
  // gone from the index, not just from the file's text.
  EXPECT_TRUE(repo_.Git({"ls-files", "-u"}).empty());
  // The staged content is compared with HEAD here, so the name is listed because the result
  // differs from the committed version.
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "f.txt\n");
}

// The dialog keeps its size when the last card goes: the room the cards
// leave lies above the actions, the texts keep their place and height.
TEST_F(ConflictModalsTest, ResolvingTheLastBlockLeavesTheRoomAboveTheActions) {
  conflictMerge("\n");
  open(repo_.Root());
  app_->requests.ask(conflicts::OpenBlocks{"f.txt"});
  dialogs_.pump();
  QWidget* panel = dialogs_.panel(kConflictBlocksDialog);
  ASSERT_TRUE(panel);
  auto* body = in<QWidget>(panel, "conflictResolverModal");
  auto* path = in<QWidget>(panel, "conflictPath");
  auto* edit = in<QWidget>(panel, "conflictEditFile");
  ASSERT_TRUE(body && path && edit);
  // Height and layout are measured while both cards are still there, as the reference for the
  // checks after the loop.
  const int panelHeight = panel->height();
  const HeldLayout opened = heldLayout(*body, *path, *edit);
  // Cards are fetched anew on each pass, since every click must remove one; a click that removed
  // none would keep the loop running.
  while (!cards().empty()) {
    QTest::mouseClick(in<QPushButton>(cards()[0], "conflictUseOurs"), Qt::LeftButton);
    dialogs_.pump();
  }
  ASSERT_TRUE(app_->conflictResolved);
  EXPECT_EQ(panel->height(), panelHeight);
  EXPECT_EQ(heldLayout(*body, *path, *edit), opened);
  expectTextsAtTheirHeight(*body);
}

TEST_F(ConflictModalsTest, CRLFFileSavedFromTheEditorStaysCRLF) {
  conflictMerge("\r\n");
  open(repo_.Root());
  // Opens the dialog by calling the part directly, where the tests above go through the OpenBlocks
  // request.
  app_->openConflictBlocks("f.txt");
  dialogs_.pump();
  auto* edit = dialogs_.find<QPushButton>("conflictEditFile");
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  dialogs_.pump();
  ASSERT_TRUE(app_->conflictEditorOpen);
  auto* text = dialogs_.find<QPlainTextEdit>("conflictEditorText");
  ASSERT_NE(text, nullptr);
  // The editor's text holds plain line feeds even for a CRLF file, so the file's line ending has
  // to be put back on saving.
  EXPECT_FALSE(text->toPlainText().contains(QChar('\r')));
  // the user's text: both blocks by hand
  text->setFocus();
  // With everything selected, the first typed key replaces the whole text, so nothing of the
  // merged file is left in the result.
  text->selectAll();
  QTest::keyClicks(text, "l1");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "mine");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "l3");
  dialogs_.pump();
  QTest::mouseClick(dialogs_.find<QPushButton>("conflictEditorSave"), Qt::LeftButton);
  dialogs_.pump();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->conflictResolved);
  // The two Return presses come back as CRLF, and no line end is added after "l3", because none
  // was typed.
  EXPECT_EQ(repo_.Read("f.txt"), "l1\r\nmine\r\nl3");
  EXPECT_TRUE(repo_.Git({"ls-files", "-u"}).empty());
}

TEST_F(ConflictModalsTest, AThousandBlocksMakeOnlyTheCardsInView) {
  std::string base, ours, theirs;
  // Each round adds four lines equal on all sides (keepN and three k) and one that differs. The
  // equal lines keep neighbouring conflicts apart; were they to join, the count of 1000 blocks
  // below would not hold.
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    base += "keep" + n + "\nk\nk\nk\nbase" + n + "\n";
    ours += "keep" + n + "\nk\nk\nk\nours" + n + "\n";
    theirs += "keep" + n + "\nk\nk\nk\ntheirs" + n + "\n";
  }
  repo_.CommitFile("big.txt", base, "base");
  repo_.Git({"checkout", "-q", "-b", "topic"});
  repo_.CommitFile("big.txt", theirs, "theirs");
  // Goes back to the branch left for topic, so that "ours" is committed there and both sides start
  // from the same base commit.
  repo_.Git({"checkout", "-q", "-"});
  repo_.CommitFile("big.txt", ours, "ours");
  // git merge exits with a non-zero status when it stops on conflicts, so this proves the setup
  // made some.
  ASSERT_NE(testing::RunGit(repo_.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
  open(repo_.Root());
  app_->openConflictBlocks("big.txt");
  dialogs_.pump();
  ASSERT_EQ(app_->conflictBlocks.size(), 1000u);
  // Counts hidden cards too, unlike cards(), because the limit is on the widgets made and not only
  // on those shown.
  const size_t made = dialogs_.findChildren<QWidget*>("conflictBlockCard").size();
  EXPECT_GE(made, 1u);
  EXPECT_LE(made, 6u);
  auto* list = dialogs_.find<QAbstractScrollArea>("conflictCardList");
  ASSERT_NE(list, nullptr);
  // Jumps to the middle of the scroll range, far from the cards made first, so other blocks must
  // get cards.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  dialogs_.pump();
  // The bound is looser than the 6 above, but still tiny beside 1000: scrolling must not pile up
  // cards.
  EXPECT_LE(dialogs_.findChildren<QWidget*>("conflictBlockCard").size(), 12u);
  ASSERT_FALSE(cards().empty());
}

}  // namespace
}  // namespace larkspire::views
