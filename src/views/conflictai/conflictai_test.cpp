// The AI proposals over real merges with a scripted agent: the request and
// its stream, the outcome's states, cancelling, the state that belongs to
// one file of one repository, applying a proposal through the block write
// with the view following, and the staleness check.

#include <gtest/gtest.h>

#include <memory>

#include "apperr/codes.h"
#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/conflictai/scripted_conflict_ai.h"
#include "views/framework/test_fakes.h"
#include "views/threeway/conflict_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

model::ConflictSuggestion proposal(const std::string& id, const std::string& text,
                                   const std::string& note = {}) {
  return {.BlockID = id, .Proposed = text, .Note = note};
}

TEST(ConflictAIPreviewTest, Lines) {
  std::string many;
  for (int i = 1; i <= 31; ++i) many += "l" + std::to_string(i) + (i < 31 ? "\n" : "");
  const ConflictAIPreview cut = conflictAIPreviewLines(many, kConflictAIPreviewLines);
  ASSERT_EQ(cut.lines.size(), 30u);
  EXPECT_EQ(cut.lines.back(), "l30");
  EXPECT_TRUE(cut.more);
  struct Case {
    std::string text;
    ConflictAIPreview want;
  };
  for (const Case& c : std::vector<Case>{{"", {{"—"}, false}},
                                         {" \n\t", {{"—"}, false}},
                                         {"a\nb", {{"a", "b"}, false}},
                                         {"a\n", {{"a", ""}, false}}}) {
    EXPECT_EQ(conflictAIPreviewLines(c.text, 30), c.want) << c.text;
  }
}

TEST(ConflictAITextTest, AnAppliedProposalKeepsTheFilesLineEnds) {
  struct Case {
    const char* edit;
    bool crlf;
    const char* want;
  } cases[] = {
      {"a\nb", true, "a\r\nb\r"}, {"a\r\nb\r\n", true, "a\r\nb\r\n\r"},    {"one", true, "one\r"},
      {"a\nb", false, "a\nb"},    {"  padded\n\n", false, "  padded\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conflictAITextForFile(c.edit, c.crlf), c.want) << c.edit;
  }
  auto sides = [](std::string ours, std::string theirs, std::string base) {
    model::ConflictBlock b;
    b.Ours = std::move(ours);
    b.Theirs = std::move(theirs);
    b.Base = std::move(base);
    return b;
  };
  EXPECT_TRUE(conflictAIBlockCRLF(sides("a", "b", "c\r\nd")));
  EXPECT_TRUE(conflictAIBlockCRLF(sides("a\r", "b", "")));
  EXPECT_FALSE(conflictAIBlockCRLF(sides("a\nb", "c\rd", "")));
}

// Work waits until the test drains, so a request can be cancelled or
// overtaken before it runs.
class ConflictAITest : public ::testing::Test {
 protected:
  ConflictAITest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    services.AI = ai_;
    app_ = newTestApp(&host_, config::Default(), services);
    svc_.git->SetOnRepoChange({});
    settle();
  }

  // f.txt with three blocks and g.txt with one, from one merge.
  void conflicts() {
    auto both = [this](const std::string& g, const std::string& f, const std::string& msg) {
      repo_.Write("g.txt", g);
      repo_.Write("f.txt", f);
      repo_.Commit(msg);
    };
    both("g\n", ThreeBlocks::base(), "base");
    repo_.Git({"checkout", "-q", "-b", "topic"});
    both("g theirs\n", ThreeBlocks::side("-theirs"), "theirs");
    repo_.Git({"checkout", "-q", "main"});
    both("g ours\n", ThreeBlocks::side("-ours"), "ours");
    ASSERT_NE(testing::RunGit(repo_.Root(), {"merge", "topic"}).ExitStatus, 0);
    app_->openRepo(repo_.Root());
    settle();
  }
  // Runs every piece of work and completion, also those that completions
  // start.
  void settle() {
    while (host_.Drain() > 0) {
    }
  }
  void resolver(const std::string& path) {
    app_->openConflictBlocks(path);
    settle();
    ASSERT_FALSE(app_->conflictBlocks.empty());
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& b : app_->conflictBlocks) out.push_back(b.ID);
    return out;
  }
  // An answered request: one proposal per block of f.txt, the receipt's
  // digest the fake's.
  void answered() {
    ai_->outcome = {};
    ai_->outcome.Scope = {.Path = "f.txt", .Blocks = 3, .BlockIDs = ids(), .Bytes = 2048};
    ai_->outcome.Receipt = conflictReceipt("f.txt", ids(), "digest-0", "Agent", "m1");
    for (size_t i = 0; i < 3; ++i) {
      ai_->outcome.Suggestions.push_back(proposal(ids()[i], "merged " + std::to_string(i + 1)));
    }
    ai_->outcome.Raw = "reply";
    app_->suggestConflictWithAI();
    settle();
    ASSERT_EQ(app_->conflictAISuggestions.size(), 3u);
  }
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  std::shared_ptr<ScriptedConflictAI> ai_ = std::make_shared<ScriptedConflictAI>();
  FakeHost host_{FakeHost::Run::Deferred};
  std::unique_ptr<App> app_;
  testing::TempRepo repo_;
};

TEST_F(ConflictAITest, RequestStreamsThenShowsTheProposalsAndAskingAgainStartsOver) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  ai_->events = {{.Kind = "tool", .Text = "", .Title = " Reading f.txt ", .Status = ""},
                 {.Kind = "message", .Text = "<<<LARKSPIRE", .Title = "", .Status = ""},
                 {.Kind = "message", .Text = "-SUGGESTION", .Title = "", .Status = ""},
                 {.Kind = "plan", .Text = "ignored", .Title = "", .Status = ""}};
  ai_->outcome.Scope = {.Path = "f.txt", .Blocks = 2, .BlockIDs = {ids()[0], ids()[1]}};
  ai_->outcome.Receipt = conflictReceipt("f.txt", {ids()[0], ids()[1]}, "digest-0");
  ai_->outcome.Suggestions = {proposal(ids()[1], "two", " Kept both. "), proposal(ids()[0], "one")};
  ai_->outcome.Unparsed = {ids()[2]};
  ai_->outcome.Duplicates = {ids()[0]};
  ai_->outcome.Raw = "the reply";
  app_->suggestConflictWithAI();
  EXPECT_TRUE(app_->conflictAIOpen);
  EXPECT_TRUE(app_->conflictAIBusy);
  EXPECT_TRUE(app_->conflictAICancel);
  EXPECT_EQ(app_->conflictAIScope.Blocks, 3);
  EXPECT_EQ(app_->conflictAIScope.BlockIDs, ids());
  EXPECT_EQ(app_->conflictAIScopeLine(), L::WorkbenchConflictAIScope("f.txt", "3"));

  // The events land before the completion.
  ASSERT_TRUE(host_.RunOne());
  EXPECT_TRUE(app_->conflictAIBusy);
  EXPECT_EQ(app_->conflictAIStatus, "Reading f.txt");
  EXPECT_EQ(app_->conflictAIStream, "<<<LARKSPIRE-SUGGESTION");
  ASSERT_EQ(ai_->asked.size(), 1u);
  EXPECT_EQ(ai_->asked[0].path, "f.txt");
  EXPECT_EQ(ai_->asked[0].ids, ids()) << "every block, in block order";

  settle();
  EXPECT_FALSE(app_->conflictAIBusy);
  EXPECT_FALSE(app_->conflictAICancel);
  EXPECT_EQ(app_->conflictAIStatus, "");
  ASSERT_EQ(app_->conflictAISuggestions.size(), 2u);
  EXPECT_EQ(app_->conflictAIEdits, (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(app_->conflictAIScope.Blocks, 2);
  EXPECT_EQ(app_->conflictAIUnparsed, std::vector<std::string>{ids()[2]});
  EXPECT_EQ(app_->conflictAIDuplicates, std::vector<std::string>{ids()[0]});
  EXPECT_EQ(app_->conflictAIRaw, "the reply");
  EXPECT_FALSE(app_->conflictAIEmpty);
  EXPECT_EQ(app_->conflictAIErrCode, "");
  EXPECT_EQ(app_->conflictAIReceiptLine(), L::WorkbenchConflictAIReceipt("ACP", "—", "2"));
  size_t pos = 0;
  ASSERT_NE(app_->conflictAIBlock(ids()[1], &pos), nullptr);
  EXPECT_EQ(pos, 2u);
  EXPECT_TRUE(app_->conflictAICanApply(0));

  // Asking again keeps nothing of the previous answer.
  app_->setConflictAIEdit(0, "edited");
  app_->conflictAIStale = true;
  ai_->outcome = {};
  ai_->err = apperr::New(apperr::codes::AIProtocol, "ai.prompt", "broken");
  app_->suggestConflictWithAI();
  EXPECT_TRUE(app_->conflictAISuggestions.empty());
  EXPECT_TRUE(app_->conflictAIEdits.empty());
  EXPECT_TRUE(app_->conflictAIReceipt.Digest.empty());
  EXPECT_TRUE(app_->conflictAIUnparsed.empty());
  EXPECT_FALSE(app_->conflictAIStale);
  EXPECT_EQ(app_->conflictAIScope.Blocks, 3);
  settle();
  EXPECT_EQ(app_->conflictAIErrCode, "ai_protocol");
  EXPECT_EQ(app_->conflictAIScope.Blocks, 3) << "an outcome without a scope keeps the preset one";
  EXPECT_FALSE(app_->conflictAIEmpty) << "a failure is not an empty answer";
  EXPECT_FALSE(app_->errorMsg.empty());
}

// Send anyway asks for the file text the question was about; once another
// file is open, the answer to an earlier question sends nothing.
TEST_F(ConflictAITest, SendAnywayIsForTheFileTheQuestionNamed) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  ai_->secretDigest = "looked";
  app_->suggestConflictWithAI();
  settle();
  ASSERT_EQ(app_->confirmKind, "ai-conflict-secret");
  EXPECT_EQ(app_->confirmSecretPaths, std::vector<std::string>{"f.txt"});
  EXPECT_EQ(app_->errorMsg, "") << "a question is no failure";
  app_->confirmAccept();
  settle();
  ASSERT_EQ(ai_->asked.size(), 2u);
  EXPECT_EQ(ai_->asked[1].confirmedSecret, "looked");
  EXPECT_FALSE(app_->confirmOpen);

  ai_->secretDigest = "again";
  app_->suggestConflictWithAI();
  settle();
  ASSERT_EQ(app_->confirmKind, "ai-conflict-secret");
  ASSERT_NO_FATAL_FAILURE(resolver("g.txt"));
  app_->confirmAccept();
  settle();
  EXPECT_EQ(ai_->asked.size(), 3u) << "the answer went with another file";
}

TEST_F(ConflictAITest, RefusalsBeforeAnyRequest) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  struct Case {
    std::shared_ptr<service::AIAPI> ai;
    std::string code;
    bool link;
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, "ai_unconfigured", true},
           {std::make_shared<ScriptedConflictAI>(false), "ai_unconfigured", true},
           {std::make_shared<PlainAI>(), "ai_unsupported", false},
       }) {
    app_->services.AI = c.ai;
    app_->conflictAIOpen = false;
    app_->suggestConflictWithAI();
    EXPECT_TRUE(app_->conflictAIOpen);
    EXPECT_FALSE(app_->conflictAIBusy);
    EXPECT_EQ(app_->conflictAIErrCode, c.code);
    EXPECT_EQ(app_->errorCode, c.code);
    EXPECT_FALSE(app_->conflictAIErrText.empty());
    EXPECT_FALSE(app_->conflictAIRequest.running()) << "no request was started";
  }
  EXPECT_TRUE(ai_->asked.empty());
}

TEST_F(ConflictAITest, WhatAReplyThatCannotBeUsedLeaves) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  // Blank: only the empty notice.
  ai_->outcome.Raw = "";
  app_->suggestConflictWithAI();
  settle();
  EXPECT_TRUE(app_->conflictAIEmpty);
  EXPECT_EQ(app_->conflictAIErrCode, "");
  // Sections for unknown ids only: the raw reply, no card.
  ai_->outcome.Raw = "<<<LARKSPIRE-SUGGESTION zz BEGIN>>>";
  ai_->outcome.Unknown = {"zz"};
  ai_->outcome.Unparsed = ids();
  app_->suggestConflictWithAI();
  settle();
  EXPECT_FALSE(app_->conflictAIEmpty);
  EXPECT_EQ(app_->conflictAIUnknown, std::vector<std::string>{"zz"});
  EXPECT_TRUE(app_->conflictAISuggestions.empty());
  // A failure after part of the reply: its proposals can still be applied.
  ai_->outcome = {};
  ai_->outcome.Suggestions = {proposal(ids()[0], "partial")};
  ai_->err = apperr::New(apperr::codes::AITimeout, "ai.prompt", "slow");
  app_->suggestConflictWithAI();
  settle();
  EXPECT_EQ(app_->conflictAIErrCode, "ai_timeout");
  ASSERT_EQ(app_->conflictAISuggestions.size(), 1u);
  EXPECT_TRUE(app_->conflictAICanApply(0));
}

TEST_F(ConflictAITest, CancelShowsCancellingUntilTheRequestEnds) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  app_->suggestConflictWithAI();
  app_->cancelConflictAISuggest();
  EXPECT_EQ(app_->conflictAIStatus, L::WorkbenchAICancelling());
  EXPECT_TRUE(app_->conflictAIBusy);
  settle();
  EXPECT_FALSE(app_->conflictAIBusy);
  EXPECT_EQ(app_->conflictAIErrCode, "cancelled");
  ASSERT_EQ(ai_->asked.size(), 1u);
  EXPECT_TRUE(ai_->asked[0].cancelled);

  // × while busy cancels too and closes the modal.
  app_->suggestConflictWithAI();
  app_->closeConflictAIModal();
  EXPECT_FALSE(app_->conflictAIOpen);
  settle();
  EXPECT_TRUE(ai_->asked[1].cancelled);
  // The dialog's own dismissal only hides it.
  app_->suggestConflictWithAI();
  app_->dismissConflictAIModal();
  settle();
  EXPECT_FALSE(ai_->asked[2].cancelled);
}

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
  EXPECT_EQ(app_->errorCode, "git_conflict");
  EXPECT_EQ(app_->conflictAISuggestions.size(), 3u);
  EXPECT_FALSE(app_->conflictAIStale);

  app_->setConflictAIEdit(1, "\n  y merged\n");
  app_->applyConflictAISuggestion(1);
  settle();
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_NE(repo_.Read("f.txt").find("6\n\n  y merged\n\n7\n"), std::string::npos)
      << "written untrimmed:\n"
      << repo_.Read("f.txt");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchConflictAIApplied());
  EXPECT_TRUE(app_->conflictAIStale);
  ASSERT_EQ(app_->conflictAISuggestions.size(), 2u);
  EXPECT_EQ(app_->conflictAIEdits, (std::vector<std::string>{"merged 1", "merged 3"}));
  EXPECT_FALSE(app_->conflictAICanApply(0)) << "stale until asked again";
  ASSERT_EQ(app_->conflictBlocks.size(), 2u);
  EXPECT_EQ(app_->conflictDrafts, (std::vector<std::string>{"draft one", "draft three"}));
  app_->applyConflictAISuggestion(0);
  EXPECT_FALSE(app_->conflictAIApplying);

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
  EXPECT_EQ(app_->toastMsg, L::WorkbenchConflictResolved());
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
  EXPECT_EQ(app_->toastMsg, L::WorkbenchConflictResolved());
}

}  // namespace
}  // namespace larkspire::views
