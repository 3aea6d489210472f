// The Remotes dialog over the real Git service: saving adds a remote or
// changes the URL of the one with that name and never stores a password,
// saying so when the typed URL held one;
// renaming moves the upstream and toasts; deleting the tracked remote asks
// with the upstream note; a list or a rename that lands after a switch is
// filed into its own repository, never shown on the other.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/confirm.h"
#include "views/remotes/confirms.h"
#include "views/remotes/remotes_memory.h"
#include "views/remotes/remotes_part.h"
#include "views/remotes/remotes_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RemotesRepoTest : public RemotesRepoTestOn<GitPartTest<RemotesPart, registerRemotes>> {};

TEST_F(RemotesRepoTest, AddChangeRenameAndDeleteWithTheUpstreamNote) {
  repo_.CommitFile("a.txt", "a\n", "first");
  open(repo_.Root());
  openDialog();
  EXPECT_TRUE(app_->gitRemotes.empty());

  // the first remote, with a password typed into its URL
  save("origin", "https://me:hunter2@forge.example/team/app.git");
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_EQ(names(), std::vector<std::string>{"origin"});
  EXPECT_EQ(app_->gitRemotes[0].FetchURL, "https://forge.example/team/app.git");
  EXPECT_EQ(config("remote.origin.url"), "https://forge.example/team/app.git\n");
  EXPECT_EQ(app_->gitRemoteURL, "https://forge.example/team/app.git");  // as stored
  EXPECT_EQ(app_->gitRemoteName, "origin");

  // the same name changes the URL
  save("origin", bare_.Root());
  EXPECT_EQ(names(), std::vector<std::string>{"origin"});
  EXPECT_EQ(app_->gitRemotes[0].FetchURL, bare_.Root());

  // refusals keep what was typed
  const struct {
    const char *name, *url;
  } refused[] = {{"", "x"},
                 {"x", "  "},
                 {"-upload-pack=evil", "https://h/a.git"},
                 {"ext", "ext::sh -c touch% /tmp/pwned"}};
  for (const auto& c : refused) {
    app_->clearError();
    save(c.name, c.url);
    EXPECT_FALSE(app_->errorMsg().empty()) << c.name;
    EXPECT_EQ(app_->gitRemoteName, c.name);
    EXPECT_EQ(app_->gitRemoteURL, c.url);
  }
  app_->clearError();

  // track origin/main, then rename: the upstream moves, the toast says so
  repo_.Git({"push", "-q", "-u", "origin", "main"});
  app_->refreshGit();
  host_.Drain();
  app_->setRemoteSearch("");
  app_->selectRemote(0);
  app_->openRemoteRename();
  ASSERT_TRUE(app_->remoteRenameOpen);
  EXPECT_EQ(app_->remoteRenameTo, "origin");
  app_->remoteRenameTo = " upstream ";
  app_->saveRemoteRename();
  EXPECT_TRUE(app_->remoteRenameBusy);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->remoteRenameOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRenameRemoteDone("origin", "upstream"));
  EXPECT_EQ(names(), std::vector<std::string>{"upstream"});
  EXPECT_EQ(config("branch.main.remote"), "upstream\n");
  EXPECT_EQ(app_->gitRemoteName, "upstream");

  // a refused rename keeps its dialog and the typed name
  app_->openRemoteRename();
  app_->remoteRenameTo = "two words";
  app_->saveRemoteRename();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_TRUE(app_->remoteRenameOpen);
  EXPECT_EQ(app_->remoteRenameTo, "two words");
  app_->cancelRemoteRename();
  app_->clearError();

  // deleting the tracked remote asks with the note
  app_->refreshGit();
  host_.Drain();
  app_->requestDeleteRemote(" upstream ");
  const std::optional<ConfirmView> view = pendingConfirm(*app_, false);
  ASSERT_TRUE(view);
  EXPECT_TRUE(app_->confirming<remotes::ConfirmDeleteRemote>());
  EXPECT_EQ(view->note, L::WorkbenchDeleteRemoteUpstreamNote("upstream/main"));
  app_->confirmAccept();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->gitRemotes.empty());
  EXPECT_EQ(app_->gitRemoteSelected, -1);
}

// After each of the dialog's own changes the form shows the selected remote:
// the one saved, the one renamed, the one the selection lands on after a
// removal, nothing once none is left.
TEST_F(RemotesRepoTest, TheFormShowsTheSelectedRemoteAfterEachChange) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"remote", "add", "origin", "https://forge.example/team/app.git"});
  repo_.Git({"remote", "add", "team", "https://forge.example/team/lib.git"});
  open(repo_.Root());
  openDialog();
  using Form = std::pair<std::string, std::string>;
  const auto form = [&] { return Form(app_->gitRemoteName, app_->gitRemoteURL); };

  app_->selectRemote(1);
  save("team", "https://forge.example/team/lib2.git");
  EXPECT_EQ(form(), (Form("team", "https://forge.example/team/lib2.git")));

  app_->openRemoteRename();
  app_->remoteRenameTo = "crew";
  app_->saveRemoteRename();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(form(), (Form("crew", "https://forge.example/team/lib2.git")));

  app_->requestDeleteRemote("crew");
  app_->confirmAccept();
  host_.Drain();
  ASSERT_EQ(names(), std::vector<std::string>{"origin"});
  EXPECT_EQ(form(), (Form("origin", "https://forge.example/team/app.git")));

  app_->requestDeleteRemote("origin");
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(form(), (Form()));
}

// Saving tells when the credentials typed into the URL were left out, and
// names only the remote; an address without any says nothing.
TEST_F(RemotesRepoTest, SavingWithCredentialsInTheURLSaysTheyWereNotKept) {
  repo_.CommitFile("a.txt", "a\n", "first");
  open(repo_.Root());
  openDialog();
  const struct {
    const char* url;
    bool told;
  } cases[] = {
      {"https://bob:tok9@forge.example/x.git", true},
      {"https://tok9@forge.example/x.git", true},
      {"https://forge.example/x.git?access_token=tok9", true},
      {"ssh://git:tok9@forge.example/x.git", true},
      {"https://forge.example/x.git", false},
      {"ssh://git@forge.example/x.git", false},
      {"git@forge.example:x.git", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    app_->clearToast();
    save("origin", c.url);
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(app_->toastMsg(),
              c.told ? L::WorkbenchRemoteSavedWithoutCredentials("origin") : std::string());
    EXPECT_EQ(app_->toastMsg().find("tok9"), std::string::npos);
    EXPECT_EQ(config("remote.origin.url").find("tok9"), std::string::npos);
  }
}

}  // namespace
}  // namespace larkspire::views
