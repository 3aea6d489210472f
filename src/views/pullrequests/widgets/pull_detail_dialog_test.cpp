// The pull request detail dialog offscreen over the pull request part
// alone, a real repository and the real forge service talking to a loopback
// server: it opens from a row of the list and lies above it, shows a forge's
// texts as plain text, Enter on Merge only ever asks for the confirmation,
// Escape closes the top dialog only, and the body scrolls as one.

#include "views/pullrequests/widgets/pull_detail_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/pullrequests/confirms.h"
#include "views/pullrequests/widgets/forge_fixture.h"

namespace larkspire::views {
namespace {

class PullDetailDialogTest : public ForgePartTest {
 protected:
  PullDetailDialogTest() { answerDetail(server); }

  size_t merges() const {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.method == "PUT";
    return n;
  }
};

TEST_F(PullDetailDialogTest, OpensAboveTheListAndEnterNeverSkipsTheConfirmation) {
  ASSERT_NO_FATAL_FAILURE(openForgeRepo());
  app_->openPullRequests();
  pump();
  auto* details = shown<QPushButton>("pullRequestDetails");
  ASSERT_NE(details, nullptr);
  QTest::mouseClick(details, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app_->forgeDetailOpen);
  EXPECT_EQ(app_->forgeDetailFor, 7);
  EXPECT_EQ(dialogs_.dialogs().shown(),
            (std::vector<DialogID>{kPullRequestsDialog, kPullRequestDetailDialog}));
  QWidget* modal = shown<QWidget>("pullRequestDetailModal");
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->windowTitle().toStdString(), locales::WorkbenchPullRequestDetailTitle("7"));

  // The title is drawn as it came, markup and all; the 4,000-character
  // line of the description wraps inside the dialog's width.
  auto* title = shown<QLabel>("pullRequestDetailTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_TRUE(title->toolTip().contains("<b>Bold</b>")) << title->toolTip().toStdString();
  QWidget* description = shown<QWidget>("pullRequestDetailDescription");
  ASSERT_NE(description, nullptr);
  EXPECT_LE(description->width(), modal->width());

  auto escape = [this] {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialogs_;
    QTest::keySequence(focus, QKeySequence(Qt::Key_Escape));
    pump();
  };

  // A key on the focused Merge button at most asks for the confirmation; it
  // never sends the merge.
  auto* merge = shown<QPushButton>("pullRequestMergeAction");
  ASSERT_TRUE(merge && merge->isEnabled());
  for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    merge->setFocus();
    QTest::keyClick(merge, key);
    pump();
    EXPECT_EQ(merges(), 0u);
    if (app_->confirmOpen()) {
      EXPECT_TRUE(app_->confirming<pullrequests::ConfirmMergePullRequest>());
      escape();
      ASSERT_FALSE(app_->confirmOpen());
    }
  }
  QTest::mouseClick(merge, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<pullrequests::ConfirmMergePullRequest>());
  EXPECT_EQ(merges(), 0u);

  // Escape closes the top dialog only: the confirmation, then the detail.
  EXPECT_EQ(dialogs_.dialogs().shown().back(), kConfirmDialog);
  escape();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(dialogs_.dialogs().shown(),
            (std::vector<DialogID>{kPullRequestsDialog, kPullRequestDetailDialog}));
  escape();
  EXPECT_EQ(dialogs_.dialogs().shown(), std::vector<DialogID>{kPullRequestsDialog});
  EXPECT_FALSE(app_->forgeDetailOpen);
  EXPECT_TRUE(app_->forgeOpen);
  EXPECT_EQ(merges(), 0u);
}

// The detail scrolls as one: the description and every review comment show
// at their whole height, none cut by a scroll box of its own, and the end of
// the body can be reached.
TEST_F(PullDetailDialogTest, TheBodyScrollsAsOneAndNoSectionIsCut) {
  ASSERT_NO_FATAL_FAILURE(openForgeRepo());
  app_->openPullRequests();
  pump();
  app_->openPullRequestDetail(7);
  pump();
  model::PullRequestComment comment;
  comment.Author = "reviewer";
  comment.Path = "src/views/list.cpp";
  for (int i = 0; i < 12; ++i) comment.Body += "Line " + std::to_string(i) + " of the review\n";
  app_->forgeComments = {comment, comment};
  app_->forgeComments[1].Author = "octocat";
  dialogs_.sync();
  pump();

  auto* body = shown<QScrollArea>("pullRequestDetailBody");
  ASSERT_NE(body, nullptr);
  std::vector<QWidget*> texts = {shown<QWidget>("pullRequestDetailDescription")};
  for (QWidget* w : dialogs_.findChildren<QWidget*>("pullRequestDetailCommentBody")) {
    if (w->isVisible()) texts.push_back(w);
  }
  ASSERT_EQ(texts.size(), 3u);
  for (QWidget* text : texts) {
    ASSERT_NE(text, nullptr);
    SCOPED_TRACE(text->accessibleName().left(20).toStdString());
    EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
    QWidget* box = text->parentWidget();
    while (box && !qobject_cast<QScrollArea*>(box)) box = box->parentWidget();
    EXPECT_EQ(box, body);
  }

  QScrollBar* bar = body->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  auto* merge = shown<QWidget>("pullRequestMergeAction");
  ASSERT_NE(merge, nullptr);
  EXPECT_LE(merge->mapTo(body->viewport(), QPoint(0, merge->height())).y(),
            body->viewport()->height());
}

}  // namespace
}  // namespace larkspire::views
