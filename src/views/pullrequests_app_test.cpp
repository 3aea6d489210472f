// The pull request screens in the whole window: the error boxes' "Git"
// button opening the settings window on its Git page, and the forge tokens
// section's rows following the remotes the remotes feature loads, with a
// provider choice saved through the settings feature.

#include <gtest/gtest.h>

#include <string>

#include "locales/catalog_gen.h"
#include "views/pullrequests/pull_detail_fixture.h"
#include "views/pullrequests/pullrequests_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class PullRequestsTest : public PullRequestsOn<WholeWindow> {};
class PullDetailTest : public PullDetailOn<WholeWindow> {};

TEST(PullRequestTexts, ErrorActionByCode) {
  FakeHost host;
  auto app = newTestApp(&host);
  struct Case {
    const char* code;
    std::string label;
  };
  const Case cases[] = {
      {"forge_auth", L::SettingsGit()},
      {"forge_token", L::SettingsGit()},
      {"forge_no_token", L::SettingsGit()},
      {"forge_forbidden", L::SettingsGit()},
      {"forge_branch", ""},
      {"forge_no_remote", ""},
      {"forge_unsupported", ""},
      {"forge_network", L::WorkbenchRefresh()},
      {"internal", L::WorkbenchRefresh()},
      {"forge_rate_limit", L::WorkbenchRefresh()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    app->forgeErrCode = c.code;
    EXPECT_EQ(app->forgeErrAction(), c.label);
    EXPECT_EQ(static_cast<bool>(app->forgeErrActionFunc()), !c.label.empty());
  }
  app->forgeErrCode = "forge_no_token";
  app->forgeErrActionFunc()();
  EXPECT_TRUE(app->settingsOpen);
  EXPECT_EQ(app->settingsTab, 1) << "the Git page, where the tokens are";
}

TEST_F(PullRequestsTest, HostRowsFollowTheRemotes) {
  repo_.Git({"remote", "add", "mirror", "git@github.com:octo/hello.git"});
  repo_.Git({"remote", "add", "self", "https://git.example.org/octo/hello.git"});
  app_->reloadRemotes();
  host_.Drain();
  app_->ensureForgeHosts();
  EXPECT_TRUE(app_->forgeHostBusy);
  host_.Drain();
  ASSERT_EQ(app_->forgeHosts.size(), 2u) << "one row per host";
  const forgeHostRow& gh = app_->forgeHosts[0];
  EXPECT_EQ(gh.Host, "github.com");
  EXPECT_EQ(gh.Provider, "github");
  EXPECT_TRUE(gh.Configured);
  EXPECT_EQ(app_->forgeHosts[1].Provider, "") << "unsupported";

  // The same remotes are not asked again.
  const size_t tasks = host_.tasks.size();
  app_->ensureForgeHosts();
  EXPECT_EQ(host_.tasks.size(), tasks);

  // Choosing GitLab for the unknown host turns it into a supported row at
  // once; Auto-detect removes the entry again.
  app_->setForgeProvider(1, "gitlab");
  host_.Drain();
  EXPECT_EQ(app_->settings().Git.ForgeProviders.at("git.example.org"), "gitlab");
  EXPECT_EQ(app_->forgeHosts[1].Provider, "gitlab");
  EXPECT_EQ(app_->forgeHosts[1].Override, "gitlab");
  app_->setForgeProvider(1, "");
  host_.Drain();
  EXPECT_FALSE(app_->settings().Git.ForgeProviders.contains("git.example.org"));
  EXPECT_EQ(app_->forgeHosts[1].Provider, "");

  // A closed repository empties the rows.
  app_->gitRepo.reset();
  app_->ensureForgeHosts();
  EXPECT_TRUE(app_->forgeHosts.empty());
  EXPECT_EQ(app_->forgeHostSig, "");
}

TEST_F(PullDetailTest, LoadErrorsShowThePaneWithTheirAction) {
  // No forge remote: no button.
  open(7);
  EXPECT_EQ(app_->forgeDetailErrCode, "forge_no_remote");
  EXPECT_EQ(app_->forgeDetailErrAction(), "");
  EXPECT_FALSE(app_->forgeDetailErrActionFunc());

  // No token: "Git", which opens the Git settings.
  github();
  ASSERT_EQ(forge_->DeleteToken("github.com"), nullptr);
  app_->loadPullRequestDetail();
  host_.Drain();
  EXPECT_EQ(app_->forgeDetailErrCode, "forge_no_token");
  EXPECT_EQ(app_->forgeDetailErrAction(), L::SettingsGit());
  EXPECT_EQ(app_->errorMsg(), "") << "the pane, not the banner";
  EXPECT_EQ(count(), 0u);
  app_->forgeDetailErrActionFunc()();
  EXPECT_TRUE(app_->settingsOpen);
  EXPECT_EQ(app_->settingsTab, 1);

  // A network failure: Refresh, which loads again.
  ASSERT_EQ(forge_->SetToken("github.com", "ghp-token"), nullptr);
  forge_->SetBaseURL([](std::string_view, std::string_view) { return "http://127.0.0.1:1"; });
  app_->loadPullRequestDetail();
  host_.Drain();
  EXPECT_EQ(app_->forgeDetailErrCode, "forge_network");
  EXPECT_EQ(app_->forgeDetailErrAction(), L::WorkbenchRefresh());
  const std::string root = server_.url();
  forge_->SetBaseURL([root](std::string_view, std::string_view) { return root; });
  app_->forgeDetailErrActionFunc()();
  host_.Drain();
  EXPECT_EQ(app_->forgeDetailErr, "");
  EXPECT_EQ(app_->forgeDetail.Title, "Add the detail dialog");
}

}  // namespace
}  // namespace larkspire::views
