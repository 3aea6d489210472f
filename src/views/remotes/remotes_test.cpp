// The Remotes dialog's rules without Git: the filter over the name and both
// URLs, the selection clamped to the filtered rows, a selection filling the
// form, the web page of the selected remote, the blank-form refusals and the
// branch links from the preferred remote.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/remotes/remotes_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<RemotesPart>;

namespace L = locales;

const std::vector<model::Remote> kRemotes = {
    {"origin", "https://github.example/team/app.git", "git@github.example:team/app.git"},
    {"team", "ssh://git@host/team.git", "ssh://git@host/team.git"},
    {"Backup", "/srv/backup/app.git", "https://push.example/Mirror.git"},
};

TEST(FilteredRemoteIndexes, NameAndBothURLsLowerCased) {
  const struct {
    const char* filter;
    std::vector<int> want;
  } cases[] = {
      {"", {0, 1, 2}},      {"   ", {0, 1, 2}},  {"origin", {0}},       {"  TEAM ", {0, 1}},
      {"backup", {2}},      {"MIRROR", {2}},     {"git@", {0, 1}},      {"ssh://", {1}},
      {"nothing here", {}}, {".git", {0, 1, 2}}, {"push.example", {2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filteredRemoteIndexes(kRemotes, c.filter), c.want) << "'" << c.filter << "'";
  }
}

class RemotesAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = newOnePart(&host_, registerRemotes);
    app_->gitRemotes = kRemotes;
  }
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

TEST_F(RemotesAppTest, AFilterEditClampsTheSelectionToItsRows) {
  const struct {
    int selected;
    const char* filter;
    int want;
    const char* remote;  // the selected remote after the edit; "" for none
  } cases[] = {
      {2, "", 2, "Backup"},     {2, "team", 1, "team"}, {1, "team", 1, "team"},
      {0, "team", 0, "origin"}, {2, "zzz", -1, ""},     {-1, "", -1, ""},
  };
  for (const auto& c : cases) {
    app_->gitRemoteSelected = c.selected;
    app_->setRemoteSearch(c.filter);
    EXPECT_EQ(app_->gitRemoteSelected, c.want) << c.selected << " " << c.filter;
    const auto r = app_->selectedRemote();
    EXPECT_EQ(r ? r->Name : "", c.remote) << c.selected << " " << c.filter;
  }
}

TEST_F(RemotesAppTest, ASelectionFillsTheFormAndTellsTheWebPage) {
  const struct {
    const char* filter;
    int row;
    const char *name, *url, *web;
  } cases[] = {
      {"", 0, "origin", "https://github.example/team/app.git", "https://github.example/team/app"},
      {"", 1, "team", "ssh://git@host/team.git", ""},
      {"mirror", 0, "Backup", "/srv/backup/app.git", ""},
  };
  for (const auto& c : cases) {
    app_->setRemoteSearch(c.filter);
    app_->selectRemote(c.row);
    EXPECT_EQ(app_->gitRemoteName, c.name);
    EXPECT_EQ(app_->gitRemoteURL, c.url);
    EXPECT_EQ(app_->selectedRemoteWebURL(), c.web) << c.name;
  }
  // a row outside the filtered list leaves the form as it was
  app_->selectRemote(7);
  EXPECT_EQ(app_->gitRemoteName, "Backup");
  EXPECT_FALSE(app_->selectedRemote());
}

TEST_F(RemotesAppTest, NothingRunsWithoutARepositoryOrWithABlankForm) {
  app_->gitRemoteName = "origin";
  app_->gitRemoteURL = "https://h/a.git";
  app_->saveRemote();  // no repository
  app_->requestDeleteRemote("origin");
  EXPECT_FALSE(app_->confirmOpen());
  app_->selectRemote(0);
  app_->openRemoteRename();
  EXPECT_FALSE(app_->remoteRenameOpen);
  EXPECT_TRUE(host_.tasks.empty());
}

TEST_F(RemotesAppTest, BranchLinksComeFromThePreferredRemote) {
  app_->gitRemotes = {{"team", "git@forge.example:team/app.git", ""},
                      {"origin", "https://forge.example/me/app.git", ""}};
  app_->openBranchOnRemote(" feature/login ");
  app_->openPullRequestForBranch("my fix");
  app_->copyBranchLink("main");
  EXPECT_EQ(host_.openedURLs,
            (std::vector<std::string>{"https://forge.example/me/app/tree/feature%2Flogin",
                                      "https://forge.example/me/app/compare/my%20fix?expand=1"}));
  EXPECT_EQ(host_.copied, std::vector<std::string>{"https://forge.example/me/app/tree/main"});

  // without a web address every action says so
  app_->gitRemotes = {{"origin", "ssh://git@host/app.git", ""}};
  for (auto run : {+[](Record& a) { a.openBranchOnRemote("main"); },
                   +[](Record& a) { a.copyBranchLink("main"); },
                   +[](Record& a) { a.openPullRequestForBranch("main"); }}) {
    app_->clearToast();
    run(*app_);
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchOpenCommitMissing());
  }
  EXPECT_EQ(host_.openedURLs.size(), 2u);
  EXPECT_EQ(host_.copied.size(), 1u);
}

}  // namespace
}  // namespace larkspire::views
