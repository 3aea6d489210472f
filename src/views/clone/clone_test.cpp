// The clone and new-repository dialogs without Git: the folder name a URL
// gives, the destination picker, the blank-form refusal and the parent the
// create dialog proposes.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/clone/clone_part.h"
#include "views/clone/requests.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<ClonePart>;

namespace L = locales;

TEST(CloneDirName, FromTheURLAsTyped) {
  const struct {
    const char *url, *want;
  } cases[] = {
      {"https://example.com/team/app.git/", "app"},
      {"https://example.com/team/app.git", "app"},
      {"https://example.com/team/app///", "app"},
      {"host:team/app.git", "app"},
      {"git@example.com:team/app.git", "app"},
      {"C:\\work\\team\\app.git", "app"},
      {"", "repository"},
      {"/", "repository"},
      {".git", "repository"},
      {"host:app.git", "host:app"},
      {"app.git.git", "app.git"},
      // user information never names the folder, and so never the toast
      {"https://user:hunter2@example.com", "example.com"},
      {"https://user:hunter2@example.com/team/app.git", "app"},
      // an "@" after the path's first "/" is part of the path
      {"https://example.com/a@b", "a@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloneDirName(c.url), c.want) << c.url;
}

TEST(InitRepoName, OnlyAPlainFolderName) {
  const std::string refused = "repository name must be a folder name";
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"app", true}, {"my repo", true}, {".hidden", true}, {"a/b", false}, {"x/", false},
      {"/", false},  {".", false},      {"..", false},     {"a\\b", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(initRepoNameProblem(c.name), c.ok ? "" : refused) << c.name;
  }
}

class CloneAppTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = newOnePart(&host_, registerClone); }
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

TEST_F(CloneAppTest, ChoosingAFolderMakesItTheParentOfTheClone) {
  app_->cloneURL = "https://example.com/team/app.git/";
  host_.pickFolderAnswer = std::string("/home/me/src");
  app_->chooseCloneDir();
  EXPECT_EQ(host_.pickFolderTitles, std::vector<std::string>{L::WorkbenchCloneChoose()});
  EXPECT_EQ(app_->cloneDir, "/home/me/src/app");

  // a cancelled pick changes nothing; a failed one reaches the banner
  host_.pickFolderAnswer = std::string();
  app_->chooseCloneDir();
  EXPECT_EQ(app_->cloneDir, "/home/me/src/app");
  host_.pickFolderAnswer = std::unexpected(base::New("no portal"));
  app_->chooseCloneDir();
  EXPECT_EQ(app_->cloneDir, "/home/me/src/app");
  EXPECT_FALSE(app_->errorMsg().empty());
}

TEST_F(CloneAppTest, ABlankURLOrDestinationStartsNothing) {
  const struct {
    const char *url, *dir;
  } cases[] = {{"", "/tmp/x"}, {"  ", "/tmp/x"}, {"https://h/a.git", ""}, {"u", " \t"}};
  for (const auto& c : cases) {
    app_->clearError();
    app_->cloneURL = c.url;
    app_->cloneDir = c.dir;
    app_->startClone();
    EXPECT_EQ(app_->errorMsg(), L::ErrorsValidation()) << c.url << "|" << c.dir;
    EXPECT_FALSE(app_->cloneBusy());
  }
  EXPECT_TRUE(host_.tasks.empty());
}

TEST_F(CloneAppTest, NewRepositoryProposesTheShownRepositorysParent) {
  app_->initRepoParent = "/kept";
  app_->initRepoName = "old";
  app_->NewRepository();
  EXPECT_TRUE(app_->initRepoOpen);
  EXPECT_EQ(app_->initRepoParent, "/kept");  // nothing shown: the last parent stays
  EXPECT_EQ(app_->initRepoName, "");

  model::Repo repo;
  repo.ID = repo.Root = "/home/me/src/app";
  app_->gitRepo = repo;
  app_->NewRepository();
  EXPECT_EQ(app_->initRepoParent, "/home/me/src");
}

TEST_F(CloneAppTest, TheCommandsOpenTheDialogsAndASwitchLeavesThem) {
  app_->requests.ask(clone::Open{});
  app_->requests.ask(clone::NewRepository{});
  EXPECT_TRUE(app_->cloneOpen);
  EXPECT_TRUE(app_->initRepoOpen);
  app_->repoEvents.publishClosed();
  EXPECT_TRUE(app_->cloneOpen);
  EXPECT_TRUE(app_->initRepoOpen);
}

}  // namespace
}  // namespace larkspire::views
