// The Logs page in the whole window: the window opens on the newest log
// file and its tail, and the folder buttons, which the settings feature
// runs, report their failure in the banner.

#include <gtest/gtest.h>

#include <string>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/logs/logs.h"
#include "views/logs/logs_page_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

class LogsPageTest : public LogsPageOn<WholeWindow> {};

TEST_F(LogsPageTest, TheWindowOpensOnTheNewestFileAndItsTail) {
  logger().Info("commit created", "op", "git.commit");
  host.Drain();  // the list, then the tail it asked for
  host.Drain();
  ASSERT_EQ(app->logs.size(), 1u);
  EXPECT_EQ(app->logSelected, 0);
  EXPECT_EQ(app->selectedLog, app->logs[0].Name);
  ASSERT_FALSE(app->logLines.empty());
  EXPECT_NE(app->logLines.back().find("\"msg\":\"commit created\""), std::string::npos);
  EXPECT_NE(prettyLogLine(app->logLines.back()).find(" INFO  commit created"), std::string::npos);
  EXPECT_EQ(app->errorMsg(), "");
}

TEST_F(LogsPageTest, FolderButtonsReportTheirFailureInTheBanner) {
  app->openLogFolder();
  app->openDataFolder();
  EXPECT_EQ(diagnostics->logFolderOpens.load(), 1);
  EXPECT_EQ(diagnostics->dataFolderOpens.load(), 1);
  EXPECT_EQ(app->errorMsg(), "");
  diagnostics->openErr = apperr::New(apperr::codes::IO, "diagnostics.open", "no file manager");
  app->openDataFolder();
  EXPECT_EQ(app->errorMsg(), locales::ErrorsIO());
}

}  // namespace
}  // namespace larkspire::views
