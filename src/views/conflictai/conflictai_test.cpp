// The AI proposals on their part alone, over real merges with a scripted
// agent: the pure helpers, the request and its stream, the outcome's
// states, refusals, the secret question and cancelling.

#include <gtest/gtest.h>

#include <memory>

#include "apperr/codes.h"
#include "locales/catalog_gen.h"
#include "views/conflictai/confirms.h"
#include "views/conflictai/conflictai_fixture.h"
#include "views/conflictai/conflictai_part.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The limit is a count of pieces, and more is set when one more piece is reached after it is full.
// So 31 lines at a limit of 30 give "l1" to "l30" and more, while a text of exactly 30 lines would
// leave it false.
TEST(ConflictAIPreviewTest, Lines) {
  std::string many;
  // The last line gets no "\n": a final break would add an empty 32nd piece.
  for (int i = 1; i <= 31; ++i) many += "l" + std::to_string(i) + (i < 31 ? "\n" : "");
  const ConflictAIPreview cut = conflictAIPreviewLines(many, kConflictAIPreviewLines);
  ASSERT_EQ(cut.lines.size(), 30u);
  EXPECT_EQ(cut.lines.back(), "l30");
  EXPECT_TRUE(cut.more);
  struct Case {
    std::string text;
    ConflictAIPreview want;
  };
  // Blank text, spaces and breaks included, becomes a single dash. In "a\n" the split goes on
  // behind the last break and finds an empty rest, so the column has a second, empty line.
  for (const Case& c : std::vector<Case>{{"", {{"—"}, false}},
                                         {" \n\t", {{"—"}, false}},
                                         {"a\nb", {{"a", "b"}, false}},
                                         {"a\n", {{"a", ""}, false}}}) {
    EXPECT_EQ(conflictAIPreviewLines(c.text, 30), c.want) << c.text;
  }
}

// Each line loses a CR it already has, gets "\r\n", and at the end one "\n" is dropped.
// "a\r\nb\r\n" splits into "a\r", "b\r" and "", becomes "a\r\nb\r\n\r\n" and is cut to
// "a\r\nb\r\n\r", so no CR is doubled. Without CRLF the text passes through unchanged, padding and
// blank lines included.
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
  // One CR at a line's end on one side is enough, here in the base alone. A side's last line
  // counts too, though no "\n" follows it, but a CR inside a line, as in "c\rd", does not.
  EXPECT_TRUE(conflictAIBlockCRLF(sides("a", "b", "c\r\nd")));
  EXPECT_TRUE(conflictAIBlockCRLF(sides("a\r", "b", "")));
  EXPECT_FALSE(conflictAIBlockCRLF(sides("a\nb", "c\rd", "")));
}

class ConflictAITest : public ConflictAIOn<PartWindow<ConflictAIPart, registerConflictAI>> {};

TEST_F(ConflictAITest, RequestStreamsThenShowsTheProposalsAndAskingAgainStartsOver) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  // The title must reach the status line trimmed, the two message pieces must be joined without a
  // separator, and the "plan" text must leave the stream as it was.
  ai_->events = {{.Kind = "tool", .Text = "", .Title = " Reading f.txt ", .Status = ""},
                 {.Kind = "message", .Text = "<<<LARKSPIRE", .Title = "", .Status = ""},
                 {.Kind = "message", .Text = "-SUGGESTION", .Title = "", .Status = ""},
                 {.Kind = "plan", .Text = "ignored", .Title = "", .Status = ""}};
  // The scripted scope names two blocks although the file has three, so the checks can tell the
  // scope preset when asking (3) from the one the outcome brings (2).
  ai_->outcome.Scope = {.Path = "f.txt", .Blocks = 2, .BlockIDs = {ids()[0], ids()[1]}};
  ai_->outcome.Receipt = conflictReceipt("f.txt", {ids()[0], ids()[1]}, "digest-0");
  // The proposals come in the reverse of block order. The cards keep the reply's order, and the
  // block is looked up by its id, which is why the first proposal is found at position 2.
  ai_->outcome.Suggestions = {proposal(ids()[1], "two", " Kept both. "), proposal(ids()[0], "one")};
  ai_->outcome.Unparsed = {ids()[2]};
  ai_->outcome.Duplicates = {ids()[0]};
  ai_->outcome.Raw = "the reply";
  app_->suggestConflictWithAI();
  EXPECT_TRUE(app_->conflictAIOpen);
  EXPECT_TRUE(app_->conflictAIBusy);
  EXPECT_TRUE(app_->conflictAICancel);
  // The scope is filled from the open view's blocks before the agent has said anything, so the
  // dialog can tell what is being sent while it waits.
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
  // The receipt was made without agent or model, so the line falls back to "ACP" and a dash.
  EXPECT_EQ(app_->conflictAIReceiptLine(), L::WorkbenchConflictAIReceipt("ACP", "—", "2"));
  size_t pos = 0;
  ASSERT_NE(app_->conflictAIBlock(ids()[1], &pos), nullptr);
  EXPECT_EQ(pos, 2u);
  EXPECT_TRUE(app_->conflictAICanApply(0));

  // Asking again keeps nothing of the previous answer.
  app_->setConflictAIEdit(0, "edited");
  // An edit and a stale mark are left behind on purpose, so that the next request has something to
  // clear.
  app_->conflictAIStale = true;
  ai_->outcome = {};
  ai_->err = apperr::New(apperr::codes::AIProtocol, "ai.prompt", "broken");
  app_->suggestConflictWithAI();
  // These checks come before settle(), so they show that asking itself empties the old answer, not
  // the arrival of the new one.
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
  EXPECT_FALSE(app_->errorMsg().empty());
}

// Send anyway asks for the file text the question was about; once another
// file is open, the answer to an earlier question sends nothing.
TEST_F(ConflictAITest, SendAnywayIsForTheFileTheQuestionNamed) {
  ASSERT_NO_FATAL_FAILURE(conflicts());
  ASSERT_NO_FATAL_FAILURE(resolver("f.txt"));
  ai_->secretDigest = "looked";
  app_->suggestConflictWithAI();
  settle();
  const auto* secret = app_->confirming<conflictai::ConfirmAIConflictSecret>();
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->paths, std::vector<std::string>{"f.txt"});
  EXPECT_EQ(app_->errorMsg(), "") << "a question is no failure";
  app_->confirmAccept();
  settle();
  // The scripted agent records a request before it refuses it, so the count is two: the refused
  // one and the one confirmed with "looked".
  ASSERT_EQ(ai_->asked.size(), 2u);
  EXPECT_EQ(ai_->asked[1].confirmedSecret, "looked");
  EXPECT_FALSE(app_->confirmOpen());

  // A different digest makes the earlier confirmation worthless, so this third request is refused
  // and the question comes up again.
  ai_->secretDigest = "again";
  app_->suggestConflictWithAI();
  settle();
  ASSERT_TRUE(app_->confirming<conflictai::ConfirmAIConflictSecret>());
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
  // There are three ways to have no usable agent: no service at all, one built as not available,
  // and one that lacks the conflict interface. The last gets its own code, as settings would not
  // help there.
  for (const Case& c : std::vector<Case>{
           {nullptr, "ai_unconfigured", true},
           {std::make_shared<ScriptedConflictAI>(false), "ai_unconfigured", true},
           {std::make_shared<PlainAI>(), "ai_unsupported", false},
       }) {
    FrameworkFixture::services(*app_).AI = c.ai;
    // The previous case left the dialog open; closing it by hand makes the check below prove that
    // this refusal opens it.
    app_->conflictAIOpen = false;
    app_->suggestConflictWithAI();
    EXPECT_TRUE(app_->conflictAIOpen);
    EXPECT_FALSE(app_->conflictAIBusy);
    EXPECT_EQ(app_->conflictAIErrCode, c.code);
    EXPECT_EQ(app_->errorCode(), c.code);
    EXPECT_FALSE(app_->conflictAIErrText.empty());
    EXPECT_FALSE(app_->conflictAIRequest.running()) << "no request was started";
  }
  EXPECT_TRUE(ai_->asked.empty());
}

// An answer is empty when the request succeeded with a blank reply. A reply with text but no
// usable proposal is not empty, and an error does not take away proposals that came with it.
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

// Cancelling ends the context but not the busy state, which lasts until the request's completion
// is handled in settle(). The scripted agent notes whether its context had ended when it ran, and
// so tells the three ways of leaving apart.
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

}  // namespace
}  // namespace larkspire::views
