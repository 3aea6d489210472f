// The operation banner offscreen over the operations part alone: the buttons
// of a merge with conflicts, a bisect and an automated run; a plan of 12
// entries in 8 rows with its arrows and command buttons; the reword modal in
// both modes; and a row dragged over a real interactive rebase reorders the
// plan.

#include "views/operations/widgets/operation_banner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/dialogs.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/operations/operations_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The tests steer the widgets through the state in app_: they set its fields, call sync(), and
// then read which buttons, labels and rows are shown or enabled, because a changed field reaches
// the widgets only at a sync. The banner and modal tests fill that state by hand, while the drag
// test runs a real rebase whose queued work is carried out by host_.Drain(). labels() turns a
// button list into its texts in display order, so one comparison checks both the choice and the
// order of buttons, or with enabledOnly just those that can be pressed.
std::vector<std::string> labels(const std::vector<kit::KitButton*>& buttons, bool enabledOnly) {
  std::vector<std::string> out;
  for (kit::KitButton* b : buttons) {
    if (!enabledOnly || b->isEnabled()) out.push_back(b->label().toStdString());
  }
  return out;
}

class OperationBannerTest : public PartTest<OperationsPart, registerOperations, QtAppTest> {
 protected:
  // Repository and status are plain values here, with no Git behind them. op() reaches through
  // gitStatus, so it has to hold a value before a test body runs.
  OperationBannerTest() {
    model::Repo repo;
    repo.ID = "r1";
    repo.Root = "/tmp/r1";
    app_->gitRepo = repo;
    app_->gitStatus = model::Worktree{};
  }
  // Returns a reference, so assignments in the tests change the part's own status, not a copy.
  model::Operation& op() { return app_->gitStatus->Operation; }
};

TEST_F(OperationBannerTest, ButtonsFollowTheOperation) {
  OperationBanners banners(*app_);
  banners.resize(1100, 400);
  banners.show();
  banners.sync();
  // With no operation kind and a repository that is not bare, sync() hides the whole widget even
  // though show() was called on it.
  EXPECT_FALSE(banners.isVisible());

  op().Kind = "merge";
  op().Conflicts = 2;
  banners.sync();
  ASSERT_TRUE(banners.operationBanner()->isVisible());
  EXPECT_EQ(banners.title()->text().toStdString(), L::WorkbenchOperationMerge());
  EXPECT_EQ(labels(banners.shownButtons(), false),
            (std::vector<std::string>{L::WorkbenchConflicts(), L::WorkbenchRerereOpen(),
                                      L::WorkbenchContinue(), L::WorkbenchAbort()}));
  // Continue waits for the conflicts
  EXPECT_EQ(labels(banners.shownButtons(), true),
            (std::vector<std::string>{L::WorkbenchConflicts(), L::WorkbenchRerereOpen(),
                                      L::WorkbenchAbort()}));
  EXPECT_EQ(banners.hint()->text().toStdString(), L::WorkbenchOperationHintConflicts());

  // Resetting the whole operation also drops the two conflicts of the merge, which would otherwise
  // still hold Continue back.
  op() = {};
  op().Kind = "cherry-pick";
  banners.sync();
  EXPECT_EQ(labels(banners.shownButtons(), true),
            (std::vector<std::string>{L::WorkbenchOperationSkip(), L::WorkbenchContinue(),
                                      L::WorkbenchAbort()}));

  op().Kind = "bisect";
  banners.sync();
  EXPECT_EQ(labels(banners.shownButtons(), false),
            (std::vector<std::string>{L::WorkbenchBisectGood(), L::WorkbenchBisectBad(),
                                      L::WorkbenchBisectSkip(), L::WorkbenchAbort()}));
  // While the automated run is on, its cancel button replaces all four bisect buttons, Abort
  // included.
  app_->bisectRunRunning = true;
  banners.sync();
  EXPECT_EQ(labels(banners.shownButtons(), false),
            (std::vector<std::string>{L::WorkbenchBisectRunCancel()}));

  app_->bisectRunRunning = false;
  op().Kind = "";
  app_->gitRepo->Bare = true;
  banners.sync();
  EXPECT_TRUE(banners.bareNotice()->isVisible());
  EXPECT_FALSE(banners.operationBanner()->isVisible());
}

TEST_F(OperationBannerTest, PlanOfTwelveShowsEightRows) {
  op().Kind = "rebase";
  op().Step = 3;
  op().Total = 7;
  for (int i = 0; i < 12; ++i) {
    // Entry 1 reads "drop 1001 subject" and the others "pick 1000 subject" and so on; entry 0 is
    // then overwritten, so the first three rows carry three different command words.
    op().Todos.push_back((i == 1 ? "drop " : "pick ") + std::to_string(1000 + i) + " subject");
  }
  op().Todos[0] = "fixup 1000 subject";
  OperationBanners banners(*app_);
  banners.resize(1100, 600);
  banners.show();
  banners.sync();
  EXPECT_EQ(banners.title()->text().toStdString(), L::WorkbenchOperationRebase() + " 3/7");
  ASSERT_TRUE(banners.planSection()->isVisible());
  // Spread over eight rows, 224 comes to 28 pixels a row; the list does not grow with the other
  // entries.
  EXPECT_EQ(banners.planList()->height(), 224);
  // 12 entries less the 8 shown leave 4 for the line below the list.
  EXPECT_EQ(banners.planMore()->text().toStdString(), L::WorkbenchRebaseTodosMore("4"));
  // A reference to the list's own vector, so the checks after the later syncs read its current
  // rows.
  const auto& rows = banners.planList()->rows();
  for (PlanRow* r : rows) EXPECT_TRUE(r->isVisible());
  EXPECT_FALSE(rows[0]->upButton()->isEnabled());
  EXPECT_TRUE(rows[7]->downButton()->isEnabled());  // into the part not shown
  EXPECT_EQ(
      labels(rows[0]->commandButtons(), false),
      (std::vector<std::string>{L::WorkbenchRebaseTodoDrop(), L::WorkbenchRebaseTodoSquash(),
                                L::WorkbenchRebaseTodoReword(), L::WorkbenchRebaseTodoEdit()}));
  // A dropped entry offers nothing but the way back into the plan.
  EXPECT_EQ(labels(rows[1]->commandButtons(), false),
            (std::vector<std::string>{L::WorkbenchRebaseTodoKeep()}));
  EXPECT_EQ(rows[2]->lineLabel()->toolTip().toStdString(), "pick 1002 subject");

  // an edit running: every plan button off
  app_->rebasePlanEditing = true;
  banners.sync();
  EXPECT_FALSE(rows[3]->downButton()->isEnabled());
  EXPECT_FALSE(rows[3]->commandButtons()[0]->isEnabled());

  // a plan of one: both arrows off
  app_->rebasePlanEditing = false;
  // Rows without an entry are hidden, not removed, which is why rows[1] can still be read below.
  op().Todos.resize(1);
  banners.sync();
  EXPECT_FALSE(rows[0]->upButton()->isEnabled());
  EXPECT_FALSE(rows[0]->downButton()->isEnabled());
  EXPECT_FALSE(rows[1]->isVisible());
  EXPECT_FALSE(banners.planMore()->isVisible());
}

TEST_F(OperationBannerTest, RewordModalTextsByModeAndSaveOnlyWithAMessage) {
  QWidget window;
  window.resize(900, 700);
  DialogStack stack(*app_, &window);
  stack.setAnimated(false);
  registerRewordModal(stack, *app_);
  window.show();
  app_->openRebaseReword(1, "pick abc123 Subject");
  stack.sync({kRewordDialog});
  QWidget* panel = stack.panel(kRewordDialog);
  ASSERT_TRUE(panel);
  // Both widgets are found by the object names the modal gives them, so a renamed one ends the
  // test at the ASSERT below.
  auto* text = panel->findChild<QPlainTextEdit*>("rewordText");
  auto* save = panel->findChild<kit::KitButton*>("rewordSave");
  ASSERT_TRUE(text && save);
  // The hint label has no object name, so it is looked up by its text among all labels of the
  // panel.
  auto hinted = [&](const std::string& hint) {
    for (QLabel* l : panel->findChildren<QLabel*>()) {
      if (l->text().toStdString() == hint) return true;
    }
    return false;
  };
  EXPECT_TRUE(hinted(L::WorkbenchRewordHint()));
  EXPECT_EQ(save->label().toStdString(), L::WorkbenchRewordSave());
  EXPECT_FALSE(save->isEnabled());  // no "#" in the line: nothing to start from
  // Two spaces trim to an empty message, which cannot be saved.
  text->setPlainText("  ");
  EXPECT_FALSE(save->isEnabled());
  // Setting the text fires textChanged, whose handler stores it in the part and syncs the modal,
  // so no stack.sync is needed before the checks.
  text->setPlainText("Better subject");
  EXPECT_EQ(app_->rebaseRewordText, "Better subject");
  EXPECT_TRUE(save->isEnabled());
  // another plan edit still waiting for its status: no queued save
  app_->rebasePlanEditing = true;
  // A field changed from outside sends no signal to the modal, hence the explicit sync.
  stack.sync({kRewordDialog});
  EXPECT_FALSE(save->isEnabled());
  app_->rebasePlanEditing = false;

  app_->closeRewordModal();
  // The stack is not synced between closing and reopening, and text and save from above are used
  // again for the commit mode.
  app_->openCommitReword("abc123", "Subject");
  stack.sync({kRewordDialog});
  EXPECT_TRUE(hinted(L::WorkbenchRewordCommitHint()));
  EXPECT_EQ(text->toPlainText().toStdString(), "Subject");
  EXPECT_EQ(save->label().toStdString(), L::WorkbenchRewordCommitAction());
  EXPECT_TRUE(save->isEnabled());
  app_->rebaseRewordBusy = true;
  stack.sync({kRewordDialog});
  EXPECT_FALSE(text->isEnabled());
}

// Sends a mouse event to w at its local point p.
void mouse(QWidget* w, QEvent::Type type, QPoint p) {
  // The buttons argument is the state after the event: none on a release, the left one still held
  // on a press or a move.
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once and passes through event filters, so the list has handled the event
  // when this returns.
  QApplication::sendEvent(w, &e);
}

class PlanDragTest : public GitPartTest<OperationsPart, registerOperations, QtAppTest> {
 protected:
  testing::TempRepo repo_;
};

TEST_F(PlanDragTest, DraggingARowReordersThePlan) {
  const std::string base = repo_.CommitFile("base.txt", "b\n", "base");
  std::vector<std::string> hashes;
  for (const char* n : {"one", "two", "three", "four"}) {
    hashes.push_back(repo_.CommitFile(std::string(n) + ".txt", n, n));
  }
  open(repo_.Root());
  // The request only asks for confirmation; accepting it queues the work that Drain then runs.
  app_->requestInteractiveRebase({base});
  app_->confirmAccept();
  host_.Drain();
  ASSERT_EQ(app_->rebasePlan().size(), 4u);

  OperationBanners banners(*app_);
  banners.resize(1100, 600);
  banners.show();
  banners.sync();
  PlanList* list = banners.planList();
  QLabel* last = list->rows()[3]->lineLabel();
  // from the last row's line up to the top half of the first row
  const QPoint start(10, 10);
  mouse(last, QEvent::MouseButtonPress, start);
  // Every event goes to the label that was pressed, so the target is converted into its
  // coordinates and has a negative y. At 28 pixels a row, y = 5 in the list lies in the upper half
  // of row 0, which means above its entry.
  const QPoint firstRow = last->mapFrom(list, QPoint(10, 5));
  mouse(last, QEvent::MouseMove, QPoint(10, 2));
  mouse(last, QEvent::MouseMove, firstRow);
  mouse(last, QEvent::MouseButtonRelease, firstRow);
  // The drop has started a plan edit, and the plan stays locked until Drain brings in the result.
  EXPECT_TRUE(app_->rebasePlanLocked());
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  std::vector<std::string> now;
  for (const std::string& l : app_->rebasePlan()) now.push_back(planLineHash(l));
  // Entry 3 moves to the front and the others keep their order: 0, 1, 2, 3 becomes 3, 0, 1, 2.
  EXPECT_EQ(now, (std::vector<std::string>{hashes[3], hashes[0], hashes[1], hashes[2]}));

  // a click without a move reorders nothing
  banners.sync();
  // Emptied so that a task found below can only come from the click.
  host_.tasks.clear();
  QLabel* second = list->rows()[1]->lineLabel();
  mouse(second, QEvent::MouseButtonPress, start);
  mouse(second, QEvent::MouseButtonRelease, start);
  EXPECT_TRUE(host_.tasks.empty());
  // Ends the rebase that is still in progress in the repository.
  app_->requestAbortOperation();
  app_->confirmAccept();
  host_.Drain();
}

}  // namespace
}  // namespace larkspire::views
