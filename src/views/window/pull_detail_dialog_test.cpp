// The pull request detail dialog in the whole window over a real repository
// and the real forge service talking to a loopback server: each review
// button asks for its confirmation, which sends that action with the typed
// text, and the window's toast tells it went through.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/dialog_stack.h"
#include "views/pullrequests/confirms.h"
#include "views/window/pullrequests_window_fixture.h"

namespace larkspire::views {
namespace {

// Typed text goes from the field into the App's record, from there into a confirmation, and only
// after the accept click to the server as a POST. The server's request log is the evidence for
// what was sent and when. All cases share one open dialog, so each relies on the one before it
// having emptied the field and left the detail open.
class PullDetailDialogTest : public ForgeWindowTest {
 protected:
  void SetUp() override { answerDetail(server); }

  // Keeps only the POSTs, so the reads that fill the dialog do not count; the last element is the
  // newest review.
  std::vector<Json> reviews() const {
    std::vector<Json> out;
    for (const auto& r : server.Requests()) {
      if (r.method == "POST") out.push_back(Json::parse(r.body));
    }
    return out;
  }
};

TEST_F(PullDetailDialogTest, EachReviewButtonAsksThenSendsItsAction) {
  ASSERT_NO_FATAL_FAILURE(openForgeWindow());
  app->openPullRequests();
  pump();
  app->openPullRequestDetail(7);
  pump();
  auto* text = shown<QPlainTextEdit>("pullRequestReviewText");
  ASSERT_NE(text, nullptr);
  struct Case {
    std::string event;
    const char* typed;
    Json review;
  };
  // The event in lower case completes the button's object name, as in pullRequestReview_approve,
  // while the JSON holds the upper-case form sent. The approval expects no body key at all, so
  // sending an empty body would fail the comparison.
  const Case cases[] = {
      {"comment", "Needs a test", {{"event", "COMMENT"}, {"body", "Needs a test"}}},
      {"approve", "", {{"event", "APPROVE"}}},
      {"request_changes", "Rename it", {{"event", "REQUEST_CHANGES"}, {"body", "Rename it"}}},
  };
  size_t sentReviews = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    auto* button = shown<QPushButton>(("pullRequestReview_" + c.event).c_str());
    ASSERT_NE(button, nullptr);
    // The field is empty at this point in every case, so the two reviews that need text start out
    // disabled.
    EXPECT_EQ(button->isEnabled(), c.event == "approve") << "only an approval needs no text";
    QTest::keyClicks(text, c.typed);
    pump();
    EXPECT_EQ(app->forgeReviewBody, c.typed);
    ASSERT_TRUE(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    ASSERT_TRUE(app->confirmOpen());
    const auto* asked = app->confirming<pullrequests::ConfirmReviewPullRequest>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->event, c.event);
    EXPECT_EQ(view->dialogs().shown().back(), kConfirmDialog);
    EXPECT_EQ(reviews().size(), sentReviews) << "nothing before the confirmation";

    auto* accept = shown<QPushButton>("confirmAction");
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    pump();
    const std::vector<Json> sent = reviews();
    // The count goes up inside the assertion, which evaluates it once: 1, 2, then 3, so a review
    // sent twice fails here.
    ASSERT_EQ(sent.size(), ++sentReviews);
    EXPECT_EQ(sent.back(), c.review);
    EXPECT_FALSE(app->confirmOpen());
    EXPECT_EQ(view->toastText().toStdString(),
              locales::WorkbenchPullRequestReviewDone(reviewEventLabel(c.event), "7"));
    EXPECT_EQ(text->toPlainText().toStdString(), "") << "the text field is emptied";
    EXPECT_TRUE(app->forgeDetailOpen);
  }
}

}  // namespace
}  // namespace larkspire::views
