// The Forge tokens section of the settings window over a repository whose
// origin is on github.com and the real forge service talking to a loopback
// server: it fits the page in both languages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <string>
#include <vector>

#include "locales/application.h"
#include "views/window/pullrequests_window_fixture.h"
#include "views/window/settings_window.h"

namespace larkspire::views {
namespace {

class PullRequestsModalTest : public ForgeWindowTest {
 protected:
  void SetUp() override { answerPulls(server); }
};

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
