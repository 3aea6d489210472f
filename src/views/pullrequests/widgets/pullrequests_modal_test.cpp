// The pull request list and the create dialog offscreen in a whole window
// over a real repository and the real forge service talking to a loopback
// server: the rows show, "Checks" of a row loads its checks, "Create pull
// request" opens the create dialog above the list with the newest subject,
// a blank title disables its action, and Escape closes only the top dialog.

#include "views/pullrequests/widgets/pullrequests_modal.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "platform/secrets.h"
#include "service/forge/forge.h"
#include "testing/http_server.h"
#include "views/framework/dialogs.h"
#include "views/kit/dialog_stack.h"
#include "views/window/repo_window_fixture.h"
#include "views/window/settings_window.h"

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
            (std::vector<DialogID>{kPullRequestsDialog, kCreatePullRequestDialog}));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
  QTest::keySequence(focus, QKeySequence(Qt::Key_Escape));
  pump();
  EXPECT_EQ(view->dialogs().shown(), std::vector<DialogID>{kPullRequestsDialog});
  EXPECT_FALSE(app->forgeCreateOpen);
  EXPECT_TRUE(app->forgeOpen);
  EXPECT_NE(shown<QWidget>("pullRequestsModal"), nullptr);
}

// Every piece of a row keeps its own room at the list's 760 pixels, also for
// a long title, long branch names and Chinese texts, in both languages: no
// two overlap, none leaves the row, the checks summary keeps its 160 pixels
// and a check run's result its column.
TEST_F(PullRequestsModalTest, RowsLayOutCleanlyWithLongAndChineseTexts) {
  ASSERT_NO_FATAL_FAILURE(openForgeWindow());
  auto item = [](int64_t n, std::string title, std::string source, bool draft) {
    model::PullRequest p;
    p.Number = n;
    p.Title = std::move(title);
    p.Author = "octocat";
    p.State = "open";
    p.Draft = draft;
    p.Source = std::move(source);
    p.Target = "main";
    p.URL = "https://github.com/octo/hello/pull/" + std::to_string(n);
    p.ChecksState = "failing";
    p.ChecksPassed = 12;
    p.ChecksTotal = 345;
    return p;
  };
  const std::string longBranch = "feature/" + std::string(120, 'b');
  app->forgeOpen = true;
  app->forgeInfo.Provider = "github";
  app->forgeInfo.Host = "github.com";
  app->forgeInfo.Items = {
      item(99999, std::string(500, 'W'), "topic", true),
      item(2, "Short", longBranch, false),
      item(3, "修复中文标题的换行与截断，并在列表里保持一行显示", "功能/中文分支名称很长很长很长",
           true),
  };
  app->forgeChecksFor = 99999;
  app->forgeChecks.State = "failing";
  app->forgeChecks.Runs = {{std::string(300, 'n'), "completed", "timed_out", "https://x/1"},
                           {"构建（中文名称）", "in_progress", "", ""}};
  for (auto provider : {+[] { return std::string("en"); }, +[] { return std::string("zh"); }}) {
    locales::SetLocaleProvider(provider);
    SCOPED_TRACE(provider());
    app->refresh();
    pump();
    auto rows = shownAll<QFrame>("pullRequestRow");
    ASSERT_EQ(rows.size(), 3u);
    auto runs = shownAll<QWidget>("checkRunRow");
    ASSERT_EQ(runs.size(), 2u);
    std::vector<QWidget*> all(rows.begin(), rows.end());
    all.insert(all.end(), runs.begin(), runs.end());
    for (QWidget* row : all) {
      std::vector<QRect> pieces;
      for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        EXPECT_TRUE(row->rect().contains(w->geometry()))
            << w->objectName().toStdString() << " leaves its row";
        for (const QRect& other : pieces) {
          EXPECT_FALSE(other.intersects(w->geometry())) << w->objectName().toStdString();
        }
        pieces.push_back(w->geometry());
      }
    }
    for (QFrame* row : rows) {
      EXPECT_EQ(row->findChild<QWidget*>("pullRequestChecksSummary")->width(), 160);
    }
    for (QWidget* run : runs) {
      EXPECT_EQ(run->findChild<QWidget*>("checkRunResult")->width(), 120);
    }
  }
  locales::SetLocaleProvider(nullptr);
}

// The Forge tokens section fits the settings window like the page's other
// sections: nothing sticks out of the page, its rows or the card, for a
// configured, a missing and an unsupported host, in both languages.
TEST_F(PullRequestsModalTest, TheForgeTokensSectionFitsTheSettingsPage) {
  ASSERT_NO_FATAL_FAILURE(openForgeWindow());
  app->gitRemotes = {
      {"origin", "https://github.com/octo/hello.git", ""},
      {"mirror", "https://gitlab.example.org/octo/hello.git", ""},
      {"self", "ssh://git@a-very-long-host-name.internal.example.org:2222/x.git", ""}};
  std::string key = app->gitRepo->ID;
  key += '\0';
  key += forgeRemotesSig(app->gitRemotes);
  app->forgeHostSig = key;  // listed already: nothing is asked
  app->forgeHosts = {{"github.com", "github", "github", "", true, ""},
                     {"gitlab.example.org", "", "gitlab", "gitlab", false, "typed"},
                     {"a-very-long-host-name.internal.example.org", "", "", "", false, ""}};
  app->settingsTab = 1;
  SettingsView settings(*app);
  settings.resize(780, 720);
  settings.show();
  for (auto provider : {+[] { return std::string("en"); }, +[] { return std::string("zh"); }}) {
    locales::SetLocaleProvider(provider);
    SCOPED_TRACE(provider());
    settings.sync();
    QApplication::processEvents();
    QScrollArea* page = settings.tabPage(1);
    EXPECT_LE(page->widget()->minimumSizeHint().width(), page->viewport()->width());
    auto* section = settings.findChild<QWidget*>("forgeSettingsSection");
    ASSERT_TRUE(section && section->isVisible());
    EXPECT_LE(section->width(), page->viewport()->width());
    std::vector<QWidget*> rows;
    for (QWidget* r : section->findChildren<QWidget*>("forgeTokenRow")) {
      if (r->isVisible()) rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 3u);
    for (QWidget* row : rows) {
      const QRect inside = row->rect();
      for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString();
      }
      EXPECT_LE(row->mapTo(page->viewport(), QPoint(row->width(), 0)).x(),
                page->viewport()->width());
      // A token, typed or not, is never shown on the screen.
      auto* token = row->findChild<QLineEdit*>("forgeTokenField");
      ASSERT_NE(token, nullptr);
      EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    }
  }
  locales::SetLocaleProvider(nullptr);
}

}  // namespace
}  // namespace larkspire::views
