// The pull request list and the create dialog offscreen in a whole window
// over a real repository and the real forge service talking to a loopback
// server: the rows show, "Checks" of a row loads its checks, "Create pull
// request" opens the create dialog above the list with the newest subject,
// a blank title disables its action, and Escape closes only the top dialog.

#include "views/pullrequests/widgets/pullrequests_modal.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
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

testing::CannedReply json(const Json& body) {
  testing::CannedReply r;
  r.body = body.dump();
  return r;
}

Json pull(int n, const std::string& title) {
  return Json{{"number", n},
              {"title", title},
              {"state", "open"},
              {"draft", n == 2},
              {"html_url", n == 2 ? "" : "https://github.com/octo/hello/pull/1"},
              {"user", {{"login", "octocat"}}},
              {"head", {{"ref", "topic"}, {"sha", "abc" + std::to_string(n)}}},
              {"base", {{"ref", "main"}}}};
}

class PullRequestsModalTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    server.SetHandler([](const testing::RecordedRequest& r) -> std::optional<testing::CannedReply> {
      const std::string path = r.path();
      if (path == "/repos/octo/hello") return json({{"default_branch", "main"}});
      if (path == "/repos/octo/hello/pulls") {
        // A title from a forge is plain text: markup and a right-to-left
        // override are shown, never interpreted.
        return json(Json::array({pull(1, "<b>Bold</b> \u202Eevil"), pull(2, "Second")}));
      }
      if (path.starts_with("/repos/octo/hello/pulls/")) {
        const int n = std::stoi(path.substr(path.rfind('/') + 1));
        return json(pull(n, "x"));
      }
      if (path.find("/check-runs") != std::string::npos) {
        return json({{"check_runs",
                      {{{"name", "build"}, {"status", "completed"}, {"conclusion", "success"}}}}});
      }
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
  std::vector<W*> shownAll(const char* name) {
    std::vector<W*> out;
    for (W* w : view->findChildren<W*>(name)) {
      if (w->isVisible()) out.push_back(w);
    }
    return out;
  }
  template <class W>
  W* shown(const char* name) {
    auto all = shownAll<W>(name);
    return all.empty() ? nullptr : all.front();
  }

  testing::HTTPServer server;
};

TEST_F(PullRequestsModalTest, ListChecksAndTheCreateDialogThroughTheWidgets) {
  ASSERT_NO_FATAL_FAILURE(openForgeWindow());
  app->openPullRequests();
  pump();
  ASSERT_TRUE(app->forgeOpen);
  ASSERT_NE(shown<QWidget>("pullRequestsModal"), nullptr);
  auto rows = shownAll<QFrame>("pullRequestRow");
  ASSERT_EQ(rows.size(), 2u);
  auto* title = rows[0]->findChild<QLabel*>("pullRequestTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_TRUE(title->text().contains("<b>Bold</b>")) << title->text().toStdString();
  // The second row has no web page.
  auto* open2 = rows[1]->findChild<QPushButton*>("pullRequestOpen");
  ASSERT_NE(open2, nullptr);
  EXPECT_FALSE(open2->isEnabled());
  ASSERT_NE(shown<QWidget>("pullRequestChecksPanel"), nullptr);

  // Checks of the second row.
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("pullRequestChecks"), Qt::LeftButton);
  pump();
  EXPECT_EQ(app->forgeSelected, 1);
  EXPECT_EQ(app->forgeChecksFor, 2);
  EXPECT_EQ(shown<QLabel>("pullRequestChecksFor")->text().toStdString(),
            locales::WorkbenchPullRequestsChecksFor("2"));

  // Create opens above the list with the newest subject.
  auto* create = shown<QPushButton>("pullRequestsCreate");
  ASSERT_TRUE(create && create->isEnabled());
  QTest::mouseClick(create, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->forgeCreateOpen);
  auto* field = shown<QLineEdit>("createPullRequestTitle");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "Add the first file");
  auto* action = shown<QPushButton>("createPullRequestAction");
  ASSERT_TRUE(action && action->isEnabled());
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "   ");
  pump();
  EXPECT_FALSE(action->isEnabled()) << "a title of spaces";

  // The create dialog lies above the list; Escape closes the top one only.
  EXPECT_EQ(view->dialogs().shown(),
            (std::vector<DialogID>{DialogID::PullRequests, DialogID::CreatePullRequest}));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
  QTest::keySequence(focus, QKeySequence(Qt::Key_Escape));
  pump();
  EXPECT_EQ(view->dialogs().shown(), std::vector<DialogID>{DialogID::PullRequests});
  EXPECT_FALSE(app->forgeCreateOpen);
  EXPECT_TRUE(app->forgeOpen);
  EXPECT_NE(shown<QWidget>("pullRequestsModal"), nullptr);
}

}  // namespace
}  // namespace larkspire::views
