#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/admin/admin.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

// Cases name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::testing::Contains;
using testing::IsOk;
using ::testing::Not;

using Entries = std::vector<model::GitConfigEntry>;

TEST(ParseGitConfigTest, ReadsPairsOfOriginAndEntry) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    std::string out;
    Entries want;
  };
  const std::vector<Case> cases = {
      {"origin prefix removed, key and value",
       "file:.git/config\0core.bare\nfalse\0"s,
       {{".git/config", "core.bare", "false"}}},
      {"a key without a value",
       "file:/h/.gitconfig\0core.flag\0"s,
       {{"/h/.gitconfig", "core.flag", ""}}},
      {"only the first line feed separates",
       "command line:\0a.b\nline one\nline two\0"s,
       {{"command line:", "a.b", "line one\nline two"}}},
      {"a short origin keeps its text", "file\0a.b\nc\0"s, {{"file", "a.b", "c"}}},
      {"empty keys skipped, a half pair at the end ignored",
       "file:x\0\nvalue\0file:x\0k.v\n1\0file:y\0"s,
       {{"x", "k.v", "1"}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Admin::ParseGitConfig(c.out), c.want) << c.name;
}

TEST(ParseGitConfigTest, StopsAt5000Entries) {
  std::string out;
  for (int i = 0; i < 5001; ++i)
    out += "file:x" + std::string(1, '\0') + "k.v" + std::to_string(i) + '\0';
  const Entries got = Admin::ParseGitConfig(out);
  ASSERT_EQ(got.size(), 5000u);
  EXPECT_EQ(got.back().Key, "k.v4999");
}

class ServiceConfigViewTest : public ServiceRepoFixture {};

TEST_F(ServiceConfigViewTest, ListsEveryFileInGitsOrderWithCredentialsMasked) {
  const std::string global = std::string(std::getenv("HOME")) + "/.gitconfig";
  testing::RunGit(repo_.Root(), {"config", "--global", "shared.key", "from-global"});
  repo_.Git({"config", "shared.key", "from-repo"});
  repo_.Git({"config", "remote.origin.url", "https://alice:s3cret@example.com/r.git"});
  repo_.Git({"config", "http.https://example.com/.extraHeader", "Authorization: Bearer tok123"});
  repo_.Git({"config", "url.https://bob:pw9@mirror.example/.insteadOf", "https://example.com/"});
  repo_.Git({"config", "sendemail.smtpPass", "hunter2"});
  repo_.Write(".git/config", repo_.Read(".git/config") + "[core]\n\tflag\n");
  open();

  auto got = git_->ConfigEntries(ctx_, id_);
  testing::RunGit(repo_.Root(), {"config", "--global", "--unset", "shared.key"});
  ASSERT_THAT(got, IsOk());
  const std::string local = repo_.Path(".git/config");
  std::vector<std::string> shared;
  for (const auto& e : *got) {
    if (e.Key == "shared.key") shared.push_back(e.Origin + "=" + e.Value);
  }
  EXPECT_EQ(shared, (std::vector<std::string>{global + "=from-global", local + "=from-repo"}));
  EXPECT_THAT(*got, Contains(model::GitConfigEntry{local, "core.flag", ""}));
  EXPECT_THAT(*got, Contains(model::GitConfigEntry{local, "remote.origin.url",
                                                   "https://***@example.com/r.git"}));
  EXPECT_THAT(
      *got, Contains(model::GitConfigEntry{local, "http.https://example.com/.extraheader", "***"}));
  EXPECT_THAT(*got, Contains(model::GitConfigEntry{local, "sendemail.smtppass", "***"}));
  for (const auto& e : *got) {
    for (const char* secret : {"s3cret", "tok123", "pw9", "hunter2"}) {
      EXPECT_EQ((e.Key + e.Value + e.Origin).find(secret), std::string::npos) << e.Key;
    }
  }
}

TEST_F(ServiceConfigViewTest, MasksTheValuesOfSecretKeysAndURLTokens) {
  struct Case {
    std::string key, value, listedKey, shown;
  } cases[] = {
      {"forge.pat", "ghp_tq1", "forge.pat", "***"},
      {"forge.gitlabPat", "tq2", "forge.gitlabpat", "***"},
      {"forge.apiKey", "tq3", "forge.apikey", "***"},
      {"forge.api-key", "tq4", "forge.api-key", "***"},
      {"forge.accessToken", "tq5", "forge.accesstoken", "***"},
      {"forge.password", "tq6", "forge.password", "***"},
      {"core.sshCommand", "sshpass -p tq7 ssh", "core.sshcommand", "***"},
      {"credential.helper", "!f() { echo password=tq8; }; f", "credential.helper", "***"},
      {"credential.https://example.com.username", "tq9", "credential.https://example.com.username",
       "***"},
      {"remote.origin.url", "https://example.com/r.git?private_token=tqa&ref=x",
       "remote.origin.url", "https://example.com/r.git?private_token=***&ref=x"},
      // Names that only look alike stay readable.
      {"core.hooksPath", "/opt/hooks", "core.hookspath", "/opt/hooks"},
      {"user.name", "Ada", "user.name", "Ada"},
  };
  for (const Case& c : cases) repo_.Git({"config", c.key, c.value});
  open();
  auto got = git_->ConfigEntries(ctx_, id_);
  ASSERT_THAT(got, IsOk());
  const std::string local = repo_.Path(".git/config");
  for (const Case& c : cases) {
    EXPECT_THAT(*got, Contains(model::GitConfigEntry{local, c.listedKey, c.shown})) << c.key;
  }
  for (const auto& e : *got) EXPECT_EQ(e.Value.find("tq"), std::string::npos) << e.Key;
}

// The listing shows where the user's settings come from: the settings the
// program pins on every command are left out, a value the user passed in
// the environment (also "command line:") stays.
TEST_F(ServiceConfigViewTest, TheProgramsPinnedSettingsAreLeftOut) {
  testing::ScopedEnv count("GIT_CONFIG_COUNT", "2");
  testing::ScopedEnv key0("GIT_CONFIG_KEY_0", "color.ui");
  testing::ScopedEnv value0("GIT_CONFIG_VALUE_0", "auto");
  testing::ScopedEnv key1("GIT_CONFIG_KEY_1", "user.mine");
  testing::ScopedEnv value1("GIT_CONFIG_VALUE_1", "yes");
  open();
  auto got = git_->ConfigEntries(ctx_, id_);
  ASSERT_THAT(got, IsOk());
  std::vector<std::string> commandLine;
  for (const auto& e : *got) {
    if (e.Origin == "command line:") commandLine.push_back(e.Key + "=" + e.Value);
  }
  EXPECT_EQ(commandLine, (std::vector<std::string>{"color.ui=auto", "user.mine=yes"}));
}

TEST_F(ServiceConfigViewTest, AFolderWithoutGitHasNoEntries) {
  testing::TempDir plain;
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  auto got = git_->ConfigEntries(ctx_, opened->ID);
  ASSERT_THAT(got, IsOk());
  EXPECT_TRUE(got->empty());
}

}  // namespace
}  // namespace larkspire::service
