// The pull request detail dialog offscreen in a whole window over a real
// repository and the real forge service talking to a loopback server: it
// opens from a row of the list and lies above it, shows a forge's texts as
// plain text, Enter on Merge only ever asks for the confirmation, Escape
// closes the top dialog only, and each review button asks for its
// confirmation, which sends that action with the typed text.

#include "views/pullrequests/widgets/pull_detail_dialog.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <nlohmann/json.hpp>

#include "locales/catalog_gen.h"
#include "platform/secrets.h"
#include "service/forge/forge.h"
#include "testing/http_server.h"
#include "views/framework/dialogs.h"
#include "views/kit/dialog_stack.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

using Json = nlohmann::json;

testing::CannedReply cannedJSON(const Json& body) {
  testing::CannedReply r;
  r.body = body.dump();
  return r;
}

Json detailPull() {
  return Json{
      {"number", 7},
      {"title", "<b>Bold</b> \u202Eevil"},
      {"body", std::string(4000, 'x')},
      {"state", "open"},
      {"merged", false},
      {"mergeable", true},
      {"mergeable_state", "clean"},
      {"html_url", "https://github.com/octo/hello/pull/7"},
      {"user", {{"login", "octocat"}}},
      {"head", {{"ref", "topic"}, {"sha", "abc7"}, {"repo", {{"full_name", "octo/hello"}}}}},
      {"base", {{"ref", "main"}, {"repo", {{"full_name", "octo/hello"}}}}}};
}

class PullDetailDialogTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    server.SetHandler([](const testing::RecordedRequest& r) -> std::optional<testing::CannedReply> {
      const std::string path = r.path();
      if (r.method == "POST" && path == "/repos/octo/hello/pulls/7/reviews") {
        return cannedJSON({{"id", 80}});
      }
      if (path == "/repos/octo/hello") return cannedJSON({{"default_branch", "main"}});
      if (path == "/repos/octo/hello/pulls") return cannedJSON(Json::array({detailPull()}));
      if (path == "/repos/octo/hello/pulls/7") return cannedJSON(detailPull());
      if (path.ends_with("/commits") || path.ends_with("/comments"))
        return cannedJSON(Json::array());
      if (path.find("/check-runs") != std::string::npos)
        return cannedJSON({{"check_runs", Json::array()}});
      return std::nullopt;
    });
  }

  void openForgeWindow() {
    repo.CommitFile("a.txt", "a\n", "Add the first file");
    repo.Git({"remote", "add", "origin", "https://github.com/octo/hello.git"});
    service::Services services;
    services.Git = service::Git::NewGit(nullptr, nullptr, {});
    auto forge = service::NewForge(services.Git, platform::NewMemorySecrets(), {});
    const std::string root = server.url();
    forge->SetBaseURL([root](std::string_view, std::string_view) { return root; });
    ASSERT_EQ(forge->SetToken("github.com", "tok"), nullptr);
    services.Forge = forge;
    app = newTestApp(&host, config::Default(), std::move(services));
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    app->openRepo(repo.Root());
    pump();
    ASSERT_TRUE(app->repoReady());
  }

  template <class W>
  W* shown(const char* name) {
    for (W* w : view->findChildren<W*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  std::vector<Json> reviews() const {
    std::vector<Json> out;
    for (const auto& r : server.Requests()) {
      if (r.method == "POST") out.push_back(Json::parse(r.body));
    }
    return out;
  }

  size_t merges() const {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.method == "PUT";
    return n;
  }

  testing::HTTPServer server;
};

TEST_F(PullDetailDialogTest, OpensAboveTheListAndEnterNeverSkipsTheConfirmation) {
  ASSERT_NO_FATAL_FAILURE(openForgeWindow());
  app->openPullRequests();
  pump();
  auto* details = shown<QPushButton>("pullRequestDetails");
  ASSERT_NE(details, nullptr);
  QTest::mouseClick(details, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->forgeDetailOpen);
  EXPECT_EQ(app->forgeDetailFor, 7);
  EXPECT_EQ(view->dialogs().shown(),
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
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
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
    if (app->confirmOpen) {
      EXPECT_EQ(app->confirmKind, "merge-pull-request");
      escape();
      ASSERT_FALSE(app->confirmOpen);
    }
  }
  QTest::mouseClick(merge, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->confirmOpen);
  EXPECT_EQ(app->confirmKind, "merge-pull-request");
  EXPECT_EQ(merges(), 0u);

  // Escape closes the top dialog only: the confirmation, then the detail.
  EXPECT_EQ(view->dialogs().shown().back(), kConfirmDialog);
  escape();
  EXPECT_FALSE(app->confirmOpen);
  EXPECT_EQ(view->dialogs().shown(),
            (std::vector<DialogID>{kPullRequestsDialog, kPullRequestDetailDialog}));
  escape();
  EXPECT_EQ(view->dialogs().shown(), std::vector<DialogID>{kPullRequestsDialog});
  EXPECT_FALSE(app->forgeDetailOpen);
  EXPECT_TRUE(app->forgeOpen);
  EXPECT_EQ(merges(), 0u);
}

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
    EXPECT_EQ(button->isEnabled(), c.event == "approve") << "only an approval needs no text";
    QTest::keyClicks(text, c.typed);
    pump();
    EXPECT_EQ(app->forgeReviewBody, c.typed);
    ASSERT_TRUE(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    ASSERT_TRUE(app->confirmOpen);
    EXPECT_EQ(app->confirmKind, "review-pull-request");
    EXPECT_EQ(app->forgeReviewEvent, c.event);
    EXPECT_EQ(view->dialogs().shown().back(), kConfirmDialog);
    EXPECT_EQ(reviews().size(), sentReviews) << "nothing before the confirmation";

    auto* accept = shown<QPushButton>("confirmAction");
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    pump();
    const std::vector<Json> sent = reviews();
    ASSERT_EQ(sent.size(), ++sentReviews);
    EXPECT_EQ(sent.back(), c.review);
    EXPECT_FALSE(app->confirmOpen);
    EXPECT_EQ(view->toastText().toStdString(),
              locales::WorkbenchPullRequestReviewDone(reviewEventLabel(c.event), "7"));
    EXPECT_EQ(text->toPlainText().toStdString(), "") << "the text field is emptied";
    EXPECT_TRUE(app->forgeDetailOpen);
  }
}

// The detail scrolls as one: the description and every review comment show
// at their whole height, none cut by a scroll box of its own, and the end of
// the body can be reached.
TEST_F(PullDetailDialogTest, TheBodyScrollsAsOneAndNoSectionIsCut) {
  ASSERT_NO_FATAL_FAILURE(openForgeWindow());
  app->openPullRequests();
  pump();
  app->openPullRequestDetail(7);
  pump();
  model::PullRequestComment comment;
  comment.Author = "reviewer";
  comment.Path = "src/views/list.cpp";
  for (int i = 0; i < 12; ++i) comment.Body += "Line " + std::to_string(i) + " of the review\n";
  app->forgeComments = {comment, comment};
  app->forgeComments[1].Author = "octocat";
  view->sync();
  pump();

  auto* body = shown<QScrollArea>("pullRequestDetailBody");
  ASSERT_NE(body, nullptr);
  std::vector<QWidget*> texts = {shown<QWidget>("pullRequestDetailDescription")};
  for (QWidget* w : view->findChildren<QWidget*>("pullRequestDetailCommentBody")) {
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
