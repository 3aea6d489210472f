// The AI proposals in the whole window, over real merges: with a scripted
// agent, the state that belongs to one file of one repository across a
// repository switch and both conflict views, and a proposal applied through
// the block write with the block resolver or the three-way editor (the
// conflicts and three-way features') following; with the real AI service
// and the test agent, an applied proposal leaves the rest applicable and a
// change from elsewhere leaves it stale.

#include <gtest/gtest.h>

#include <memory>

#include "apperr/codes.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/conflictai/conflictai_agent_fixture.h"
#include "views/conflictai/conflictai_fixture.h"
#include "views/framework/fake_host.h"
#include "views/test_fakes.h"
#include "views/threeway/conflict_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ConflictAITest : public ConflictAIOn<WholeWindow> {};

TEST_F(ConflictAITest, TheStateBelongsToOneFileOfOneRepository) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  ASSERT_NO_FATAL_FAILURE(answered());
  app_->setConflictAIEdit(1, "my edit");
  app_->closeConflictAIModal();

  // Reopening the same file keeps the answer and the edits.
  app_->closeConflictBlocks();
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  EXPECT_EQ(app_->conflictAIEdits[1], "my edit");
  app_->conflictAIOpen = true;
  EXPECT_TRUE(app_->conflictAIShown());

  // Another repository hides the modal without clearing it.
  testing::TempRepo other;
  other.CommitFile("a.txt", "a\n", "a");
  app_->openRepo(other.Root());
  settle();
  EXPECT_FALSE(app_->conflictAIShown());
  app_->openRepo(repo_.Root());
  settle();
  EXPECT_TRUE(app_->conflictAIShown());
  EXPECT_EQ(app_->conflictAISuggestions.size(), 3u);

  // Another file while a request runs: the request is cancelled, the state
  // is g.txt's, and the late answer is not shown for it.
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  app_->suggestConflictWithAI();
  ASSERT_TRUE(app_->conflictAIBusy);
  app_->openConflictBlocks("g.txt");
  EXPECT_FALSE(app_->conflictAIBusy);
  EXPECT_EQ(app_->conflictAIPath, "g.txt");
  EXPECT_FALSE(app_->conflictAIOpen);
  settle();
  ASSERT_EQ(ai_->asked.size(), 2u);
  EXPECT_TRUE(ai_->asked[1].cancelled);
  EXPECT_TRUE(app_->conflictAISuggestions.empty());
  EXPECT_EQ(app_->conflictAIErrCode, "");

  // A request for g.txt that starts before the cancelled f.txt one ends:
  // the older end neither frees the window nor lands. (The resolver holds
  // g.txt's blocks while the three-way editor asks for f.txt.)
  ASSERT_NO_FATAL_FAILURE(resolver("g.txt"));
  app_->openThreeWay("f.txt");
  settle();
  app_->suggestConflictWithAI();
  ASSERT_EQ(app_->conflictAIPath, "f.txt");
  app_->closeThreeWay();
  app_->conflictOpen = true;
  app_->prepareConflictAI("g.txt");
  ai_->outcome.Suggestions = {proposal(app_->conflictBlocks[0].ID, "g merged")};
  app_->suggestConflictWithAI();
  ASSERT_TRUE(app_->conflictAIBusy);
  ASSERT_TRUE(host_.RunOne());  // the f.txt request's end
  EXPECT_TRUE(ai_->asked[ai_->asked.size() - 2].cancelled);
  EXPECT_TRUE(app_->conflictAIBusy) << "g.txt's request still runs";
  settle();
  EXPECT_FALSE(app_->conflictAIBusy);
  ASSERT_EQ(app_->conflictAISuggestions.size(), 1u);
  EXPECT_EQ(app_->conflictAISuggestions[0].Proposed, "g merged");
}

TEST_F(ConflictAITest, ApplyWritesTheEditedBlockAndTheResolverFollows) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  ASSERT_NO_FATAL_FAILURE(answered());
  app_->setConflictDraft(0, "draft one");
  app_->setConflictDraft(2, "draft three");
  const std::string third = ids()[2];

  // Blank edits cannot be applied; markers are refused by the service.
  app_->setConflictAIEdit(1, " \n ");
  EXPECT_FALSE(app_->conflictAICanApply(1));
  app_->applyConflictAISuggestion(1);
  EXPECT_FALSE(app_->conflictAIApplying);
  app_->setConflictAIEdit(1, "<<<<<<< x");
  app_->applyConflictAISuggestion(1);
  EXPECT_TRUE(app_->conflictAIApplying);
  EXPECT_FALSE(app_->conflictAICanApply(0));
  settle();
  EXPECT_FALSE(app_->conflictAIApplying);
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_EQ(app_->conflictAISuggestions.size(), 3u);
  EXPECT_FALSE(app_->conflictAIStale);

  app_->setConflictAIEdit(1, "\n  y merged\n");
  app_->applyConflictAISuggestion(1);
  settle();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_NE(repo_.Read("f.txt").find("6\n\n  y merged\n\n7\n"), std::string::npos)
      << "written untrimmed:\n"
      << repo_.Read("f.txt");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictAIApplied());
  // The write was the dialog's own: the rest still fits the file.
  EXPECT_FALSE(app_->conflictAIStale);
  ASSERT_EQ(app_->conflictAISuggestions.size(), 2u);
  EXPECT_EQ(app_->conflictAIEdits, (std::vector<std::string>{"merged 1", "merged 3"}));
  EXPECT_TRUE(app_->conflictAICanApply(0));
  ASSERT_EQ(app_->conflictBlocks.size(), 2u);
  EXPECT_EQ(app_->conflictDrafts, (std::vector<std::string>{"draft one", "draft three"}));

  // The reload of the resolver finds the file changed since the receipt.
  ai_->digest = std::string("digest-1");
  app_->conflictAIStale = false;
  app_->openConflictBlocks("f.txt");
  settle();
  EXPECT_TRUE(app_->conflictAIStale);
  // A digest that cannot be computed leaves the marking as it was and says
  // why; the next one that is read decides again.
  ai_->digest = std::unexpected(apperr::New(apperr::codes::IO, "x", "gone"));
  app_->openConflictBlocks("f.txt");
  settle();
  EXPECT_TRUE(app_->conflictAIStale);
  EXPECT_EQ(app_->conflictAIDigestErr, errorText(ai_->digest.error()));
  ai_->digest = std::string("digest-0");
  app_->openConflictBlocks("f.txt");
  settle();
  EXPECT_FALSE(app_->conflictAIStale);
  EXPECT_EQ(app_->conflictAIDigestErr, "");

  // Asked again, the last two blocks resolve the file.
  ai_->digest = std::string("digest-0");
  ai_->outcome.Suggestions = {proposal(ids()[0], "x merged"), proposal(third, "z merged")};
  app_->suggestConflictWithAI();
  settle();
  EXPECT_FALSE(app_->conflictAIStale);
  app_->applyConflictAISuggestion(1);
  settle();
  app_->conflictAIStale = false;  // as a new request would leave it
  app_->applyConflictAISuggestion(0);
  settle();
  EXPECT_TRUE(app_->conflictResolved);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictResolved());
  EXPECT_EQ(repo_.Git({"ls-files", "-u", "--", "f.txt"}), "") << "staged";
}

TEST_F(ConflictAITest, TheThreeWayEditorTakesTheResultAndTurnsReadOnly) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  app_->openThreeWay("f.txt");
  settle();
  ASSERT_EQ(app_->threeWayBlocks.size(), 3u);
  std::vector<std::string> blockIDs;
  for (const auto& b : app_->threeWayBlocks) blockIDs.push_back(b.ID);
  app_->selectThreeWayBlock(2);
  app_->setThreeWayDraft("kept");
  ai_->outcome.Receipt = conflictReceipt("f.txt", blockIDs, "digest-0");
  ai_->outcome.Suggestions = {proposal(blockIDs[0], "x merged")};
  app_->suggestConflictWithAI();
  settle();
  EXPECT_EQ(ai_->asked.back().ids, blockIDs);
  app_->applyConflictAISuggestion(0);
  settle();
  ASSERT_EQ(app_->threeWayBlocks.size(), 2u);
  EXPECT_EQ(app_->threeWayDrafts, (std::vector<std::string>{"", "kept"}));
  EXPECT_EQ(app_->threeWaySelected, 1) << "clamped to the last block";

  // The editor's own choices mark the proposals stale and resolve the rest.
  app_->conflictAIStale = false;
  app_->chooseThreeWayBlock("ours");
  settle();
  EXPECT_TRUE(app_->conflictAIStale);
  ai_->outcome.Suggestions = {proposal(app_->threeWayBlocks[0].ID, "last")};
  app_->suggestConflictWithAI();
  settle();
  app_->applyConflictAISuggestion(0);
  settle();
  EXPECT_TRUE(app_->threeWayResolved);
  EXPECT_TRUE(app_->threeWayReadOnly);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictResolved());
}

class ConflictAIAgentTest : public ConflictAIAgentOn<WholeWindow> {};

TEST_F(ConflictAIAgentTest, AProposalAppliedToARealConflictLeavesTheRestApplicable) {
  ASSERT_NO_FATAL_FAILURE(mergeConflict(repo_, "f.txt", ThreeBlocks::base(),
                                        ThreeBlocks::side("-ours"), ThreeBlocks::side("-theirs")));
  openResolver("f.txt");
  ASSERT_EQ(app_->conflictBlocks.size(), 3u);
  const std::string x = app_->conflictBlocks[0].ID;
  const std::string y = app_->conflictBlocks[1].ID;
  reply("Here they are.\n" + section(x, "LARKSPIRE-NOTE: Both kept.\nx-ours\nx-theirs") +
        section(y, "y-merged"));

  app_->suggestConflictWithAI();
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIBusy);
  ASSERT_EQ(app_->conflictAIErrCode, "") << app_->conflictAIErrText;
  ASSERT_EQ(app_->conflictAISuggestions.size(), 2u);
  EXPECT_EQ(app_->conflictAISuggestions[0].Note, "Both kept.");
  EXPECT_EQ(app_->conflictAIEdits[0], "x-ours\nx-theirs");
  EXPECT_EQ(app_->conflictAIUnparsed, std::vector<std::string>{app_->conflictBlocks[2].ID});
  EXPECT_EQ(app_->conflictAIScope.Blocks, 3);
  EXPECT_GT(app_->conflictAIScope.Bytes, 0);
  EXPECT_EQ(app_->conflictAIReceipt.Digest.size(), 64u);
  EXPECT_NE(sentPrompt().find("- path: f.txt"), std::string::npos) << sentPrompt();

  // The file as it is: nothing stale on a reload.
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIStale);
  ASSERT_EQ(app_->conflictAISuggestions.size(), 2u);

  app_->applyConflictAISuggestion(0);
  host_.Drain();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(repo_.Read("f.txt").substr(0, 22), "1\nx-ours\nx-theirs\n2\n3\n");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictAIApplied());
  EXPECT_EQ(app_->conflictBlocks.size(), 2u);
  // The dialog's own write is no change under the proposal left.
  EXPECT_FALSE(app_->conflictAIStale);
  ASSERT_EQ(app_->conflictAISuggestions.size(), 1u);
  EXPECT_TRUE(app_->conflictAICanApply(0));

  // The service's digest tells the same on a reload, and the rest applies.
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIStale);
  app_->applyConflictAISuggestion(0);
  host_.Drain();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_NE(repo_.Read("f.txt").find("6\ny-merged\n7\n"), std::string::npos) << repo_.Read("f.txt");
  EXPECT_EQ(app_->conflictBlocks.size(), 1u);
  EXPECT_TRUE(app_->conflictAISuggestions.empty());

  // A change the dialog did not make still marks proposals stale.
  app_->conflictAISuggestions = {
      {.BlockID = app_->conflictBlocks[0].ID, .Proposed = "z", .Note = ""}};
  repo_.Write("f.txt", repo_.Read("f.txt") + "edited elsewhere\n");
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  EXPECT_TRUE(app_->conflictAIStale);
}

}  // namespace
}  // namespace larkspire::views
