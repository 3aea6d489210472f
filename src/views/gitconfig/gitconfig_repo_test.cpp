// The configuration viewer, sparse checkout and the output log over the
// real Git service: entries with their origins; cone patterns applied
// behind the confirmation (trimmed, once each), the dialog reloaded from
// Git, then switched off; a blank pattern list refused before any
// confirmation; the log's last commands, and a log load that finishes after
// a switch of repository dropped.

#include <gtest/gtest.h>

#include <filesystem>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/gitconfig/confirms.h"
#include "views/gitconfig/gitconfig_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class GitConfigRepoTest : public GitPartTest<GitConfigPart, registerGitConfig> {
 protected:
  testing::TempRepo repo_;
};

TEST_F(GitConfigRepoTest, TheViewerListsEntriesWithTheirOrigins) {
  repo_.CommitFile("a.txt", "a\n", "init");
  repo_.Git({"config", "larkspire.flag", "on"});
  repo_.Git({"config", "--add", "larkspire.flag", "off"});
  open(repo_.Root());
  app_->gitConfigSearch = "stale";
  app_->openGitConfig();
  EXPECT_TRUE(app_->gitConfigSearch.empty());
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  app_->gitConfigSearch = "LARKSPIRE.";
  const auto kept = app_->filteredGitConfigEntries();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]->Value, "on");
  EXPECT_EQ(kept[1]->Value, "off");
  EXPECT_TRUE(kept[0]->Origin.ends_with("/.git/config")) << kept[0]->Origin;
  app_->gitConfigSearch = ".git/config";
  EXPECT_GE(app_->filteredGitConfigEntries().size(), 2u);

  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->gitConfigOpen);
  EXPECT_TRUE(app_->gitConfigEntries.empty());
  EXPECT_TRUE(app_->gitConfigSearch.empty());
}

TEST_F(GitConfigRepoTest, ConePatternsApplyBehindTheConfirmationAndDisableRestores) {
  repo_.Write("src/a.txt", "a\n");
  repo_.Write("docs/b.txt", "b\n");
  repo_.Write("top.txt", "t\n");
  repo_.Commit("init");
  open(repo_.Root());
  app_->openSparseCheckout();
  host_.Drain();
  ASSERT_TRUE(app_->sparseOpen);
  EXPECT_FALSE(app_->sparseEnabled);
  EXPECT_TRUE(app_->sparseText.empty());

  // only blank lines: the validation error, no confirmation
  app_->sparseText = " \n\n  \n";
  app_->requestSparseApply();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_TRUE(app_->sparseNoPatterns);  // said in the dialog, over the banner
  app_->clearError();

  app_->sparseText = " src \n\nsrc\n";
  app_->sparseCone = true;
  app_->requestSparseApply();
  EXPECT_FALSE(app_->sparseNoPatterns);
  ASSERT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<gitconfig::ConfirmApplySparse>());
  EXPECT_EQ(pendingConfirm(*app_, false)->message,
            "The working tree keeps 1 pattern; other tracked files are removed from disk.");
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSparseApplied());
  EXPECT_TRUE(app_->sparseOpen);
  EXPECT_TRUE(app_->sparseEnabled);
  EXPECT_TRUE(app_->sparseCone);
  EXPECT_EQ(app_->sparseText, "src");  // reloaded from Git
  EXPECT_TRUE(std::filesystem::exists(repo_.Path("src/a.txt")));
  EXPECT_FALSE(std::filesystem::exists(repo_.Path("docs/b.txt")));
  EXPECT_TRUE(std::filesystem::exists(repo_.Path("top.txt")));  // cone keeps the top level

  app_->requestSparseDisable();
  ASSERT_TRUE(app_->confirming<gitconfig::ConfirmDisableSparse>());
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSparseDisabledToast());
  EXPECT_FALSE(app_->sparseEnabled);
  EXPECT_TRUE(std::filesystem::exists(repo_.Path("docs/b.txt")));
}

TEST_F(GitConfigRepoTest, TheLogShowsTheLastCommandsAndDropsAnotherRepositorysLoad) {
  repo_.CommitFile("a.txt", "a\n", "init");
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "init");
  open(other.Root());
  const model::Repo otherRepo = *app_->gitRepo;
  open(repo_.Root());

  app_->openOutput();
  EXPECT_TRUE(app_->outputOpen);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_FALSE(app_->gitOutput.empty());
  EXPECT_LE(app_->gitOutput.size(), 50u);
  const auto loaded = app_->gitOutput;

  // the load finishes after another repository is shown: dropped
  app_->gitOutput.clear();
  app_->loadOutput();
  app_->gitRepo = otherRepo;
  host_.Drain();
  EXPECT_TRUE(app_->gitOutput.empty());

  // the records stay across a switch; the dialog closes
  app_->gitOutput = loaded;
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->outputOpen);
  EXPECT_EQ(app_->gitOutput.size(), loaded.size());
}

}  // namespace
}  // namespace larkspire::views
