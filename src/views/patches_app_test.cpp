// Patches in the whole window: a mailbox that conflicts stops after its
// first patch, as the history lists it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/git_app_fixture.h"
#include "views/patches/confirms.h"
#include "views/patches/patches_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class PatchesRepoWindowTest : public PatchesRepoTestOn<GitAppTest> {};

TEST_F(PatchesRepoWindowTest, AMailboxThatConflictsStopsAfterItsFirstPatch) {
  // Two patches on a side branch: a new file, then a change to a.txt that
  // main changes differently.
  repo_.Git({"checkout", "-q", "-b", "side"});
  repo_.CommitFile("b.txt", "b\n", "Add b");
  repo_.CommitFile("a.txt", "one\nside\nthree\n", "Side two");
  const std::string mbox = scratch_.Join("series.mbox");
  {
    std::ofstream out(mbox, std::ios::binary);
    out << repo_.Git({"format-patch", "--stdout", base_ + "..side"});
  }
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("a.txt", "one\nmain\nthree\n", "Main two");
  open(repo_.Root());
  app_->selectWorkbenchTab(WorkbenchTab::History);  // History, which follows the am

  // A cancelled pick asks nothing.
  host_.pickFileAnswer = std::string();
  app_->ApplyMailbox();
  EXPECT_FALSE(app_->confirmOpen());

  host_.pickFileAnswer = mbox;
  app_->ApplyMailbox();
  ASSERT_TRUE(app_->confirmOpen());
  const auto* asked = app_->confirming<patches::ConfirmApplyMailbox>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->path, mbox);
  app_->confirmAccept();
  host_.Drain();

  // The conflict's banner outlives the status read that shows the am.
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_TRUE(app_->toastMsg().empty());
  ASSERT_TRUE(app_->gitStatus);
  EXPECT_EQ(app_->gitStatus->Operation.Kind, "am") << "left for the operation banner";
  ASSERT_FALSE(app_->gitHistory.empty());
  EXPECT_EQ(app_->gitHistory.front().subject(), "Add b") << "the reloaded history";
}

}  // namespace
}  // namespace larkspire::views
