// The Tags dialog with the whole window: a tag push without a remote starts
// no push preflight, and one with a remote goes through the push feature to
// a local bare remote over the remotes the remotes feature loads.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/git_app_fixture.h"
#include "views/tags/confirms.h"
#include "views/tags/tags_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Runs on newTestApp's default services, where only the settings are filled in, so the tests
// assign the repository, tags and remotes by hand instead of loading them.
class TagsAppTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = newTestApp(&host_); }
  void showRepo() {
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app_->gitRepo = repo;
  }
  // Declared before app_, which is built on a pointer to it: members are destroyed in reverse
  // order, so the host outlives the window state.
  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(TagsAppTest, RemoteActionsFallBackToTheFirstRemoteAndWithoutOneSayNoRemotes) {
  showRepo();
  app_->gitTags = tagsNamed({"v1"});
  app_->gitTagSelected = 0;
  app_->gitTagRemote = "deleted";
  // The fallback goes by position, not by name: "upstream" is listed first and wins over "origin".
  app_->gitRemotes = remotesNamed({"upstream", "origin"});
  app_->requestDeleteRemoteTag();
  EXPECT_EQ(app_->gitTagRemote, "upstream");
  const auto* remote = app_->confirming<tags::ConfirmDeleteRemoteTag>();
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->remote, "upstream");
  EXPECT_EQ(remote->tag, "v1");
  // The first question has to be gone before the second request, or the confirmOpen check below
  // would see it.
  app_->confirmCancel();
  app_->settleConfirm();

  app_->gitRemotes.clear();
  app_->requestDeleteRemoteTag();
  EXPECT_FALSE(app_->confirmOpen()) << "no remote: nothing to ask";
  EXPECT_EQ(app_->gitTagRemote, "");
  for (auto push : {&App::pushSelectedTag, &App::pushAllTags}) {
    // Cleared on each round, so the second push has to report the missing remote itself.
    app_->clearError();
    (app_.get()->*push)();
    EXPECT_EQ(app_->errorMsg(), L::WorkbenchNoRemotes());
    EXPECT_EQ(app_->errorCode(), "");
    EXPECT_FALSE(app_->pushPreflightBusy);
  }
}

class TagsRepoAppTest : public TagsRepoFixture<GitAppTest> {};

TEST_F(TagsRepoAppTest, PushAndDeleteOnALocalBareRemote) {
  testing::TempRepo origin(true);
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"remote", "add", "origin", origin.Root()});
  repo_.Git({"push", "-q", "origin", "main"});
  // v1 is annotated and v2 lightweight, so the pushes below cover both kinds of tag.
  repo_.Git({"tag", "-a", "-m", "one", "v1"});
  repo_.Git({"tag", "v2"});
  open(repo_.Root());
  openDialog();
  ASSERT_EQ(app_->gitRemotes.size(), 1u);
  auto remoteTags = [&] {
    return origin.Git({"for-each-ref", "--format=%(refname)", "refs/tags"});
  };

  select("v1");
  app_->gitTagRemote = "gone";
  app_->pushSelectedTag();
  // Checked before Drain: the remote is replaced during the call itself, not in a completion.
  EXPECT_EQ(app_->gitTagRemote, "origin") << "a gone remote falls back to the first";
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  // The listing is compared whole, so this also proves that v2 was not pushed along with v1.
  EXPECT_EQ(remoteTags(), "refs/tags/v1\n");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPushTagDone("v1", "origin"));

  app_->pushAllTags();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(remoteTags(), "refs/tags/v1\nrefs/tags/v2\n");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPushAllTagsDone("origin"));

  select("v2");
  app_->requestDeleteRemoteTag();
  ASSERT_TRUE(app_->confirming<tags::ConfirmDeleteRemoteTag>());
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(remoteTags(), "refs/tags/v1\n");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDeleteRemoteTagDone("v2", "origin"));
  // The delete removed v2 from the bare remote only, leaving v1 there and v2 in the dialog's list.
  EXPECT_NE(find("v2"), nullptr) << "the local tag stays";
}

}  // namespace
}  // namespace larkspire::views
