// The proposals dialog offscreen in a whole window over a real merge: from
// the resolver's "Suggest with AI" to edited proposals applied to the file
// one after another, the dialog's own writes leaving the rest applicable;
// agent text is never read as markup. A check of the file that fails keeps
// the stale marking and says so. A Cancel at the secret question says that
// nothing was sent.

#include "views/conflictai/widgets/conflictai_modal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/conflictai/confirms.h"
#include "views/conflictai/scripted_conflict_ai.h"
#include "views/conflicts/requests.h"
#include "views/threeway/conflict_fixture.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ConflictAIModalTest : public RepoWindowTest {
 protected:
  QWidget* modal() { return view->findChild<QWidget*>("conflictAIModal"); }
  std::vector<QWidget*> cards() {
    std::vector<QWidget*> out;
    for (QWidget* w : modal()->findChildren<QWidget*>("conflictAICard")) {
      if (w->isVisible()) out.push_back(w);
    }
    QWidget* m = modal();
    std::ranges::sort(out, {}, [m](QWidget* w) { return w->mapTo(m, QPoint()).y(); });
    return out;
  }
  template <class W>
  W* in(QWidget* parent, const char* name) {
    return parent->findChild<W*>(name);
  }
  bool shown(const char* name) {
    auto* w = modal()->findChild<QWidget*>(name);
    return w && w->isVisible();
  }

  // The window over a merge of f.txt whose three blocks conflict, with the
  // resolver open on it; x and z are its first and last block.
  void openResolver() {
    ASSERT_NO_FATAL_FAILURE(mergeConflict(repo, "f.txt", ThreeBlocks::base(),
                                          ThreeBlocks::side("-ours"),
                                          ThreeBlocks::side("-theirs")));
    RepoWindowSetup setup;
    setup.services.AI = ai;
    ASSERT_NO_FATAL_FAILURE(openRepoWindow(std::move(setup)));
    app->requests.ask(conflicts::OpenBlocks{"f.txt"});
    pump();
    ASSERT_EQ(app->conflictBlocks.size(), 3u);
    x = app->conflictBlocks[0].ID;
    z = app->conflictBlocks[2].ID;
  }

  std::shared_ptr<ScriptedConflictAI> ai = std::make_shared<ScriptedConflictAI>();
  std::string x, z;
};

TEST_F(ConflictAIModalTest, SuggestEditApplyFromTheResolver) {
  ASSERT_NO_FATAL_FAILURE(openResolver());
  ai->outcome.Scope = {
      .Path = "f.txt", .Blocks = 3, .BlockIDs = {x, app->conflictBlocks[1].ID, z}, .Bytes = 1500};
  ai->outcome.Receipt = conflictReceipt("f.txt", {x, z}, "d", "Agent");
  ai->outcome.Suggestions = {{.BlockID = x, .Proposed = "<b>x</b>", .Note = "<i>kept</i>"},
                             {.BlockID = z, .Proposed = "z merged", .Note = ""}};
  ai->outcome.Unparsed = {app->conflictBlocks[1].ID};
  ai->outcome.Raw = "reply";

  auto* suggest = view->findChild<QPushButton*>("conflictSuggestAI");
  ASSERT_NE(suggest, nullptr);
  ASSERT_TRUE(suggest->isEnabled());
  suggest->click();
  pump();
  ASSERT_NE(modal(), nullptr);
  ASSERT_TRUE(modal()->isVisible());
  EXPECT_EQ(view->dialogs().shown().back(), kConflictAIDialog) << "above the resolver";
  ASSERT_EQ(cards().size(), 2u);
  EXPECT_TRUE(shown("conflictAIReceipt"));
  EXPECT_FALSE(shown("conflictAIStale"));
  auto* note = in<QLabel>(cards()[0], "conflictAINote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  EXPECT_EQ(note->text(), "<i>kept</i>");

  auto* edit = in<QPlainTextEdit>(cards()[1], "conflictAIEdit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText(), "z merged");
  edit->setPlainText("z edited");
  pump();
  auto* apply = in<QPushButton>(cards()[1], "conflictAIApply");
  ASSERT_TRUE(apply->isEnabled());
  apply->click();
  pump();

  EXPECT_NE(repo.Read("f.txt").find("11\nz edited\n12\n"), std::string::npos) << repo.Read("f.txt");
  EXPECT_EQ(app->conflictBlocks.size(), 2u) << "the resolver follows";
  ASSERT_EQ(cards().size(), 1u);
  // The dialog's own write changed nothing under the proposal left, and
  // the reply it came in was applied from.
  EXPECT_FALSE(shown("conflictAIStale"));
  EXPECT_FALSE(shown("conflictAIRawNote"));
  auto* left = in<QPushButton>(cards()[0], "conflictAIApply");
  ASSERT_TRUE(left->isEnabled());
  left->click();
  pump();
  EXPECT_NE(repo.Read("f.txt").find("1\n<b>x</b>\n2\n"), std::string::npos) << repo.Read("f.txt");
  EXPECT_EQ(app->conflictBlocks.size(), 1u);
  EXPECT_TRUE(cards().empty());
  EXPECT_FALSE(shown("conflictAIStale"));
  EXPECT_FALSE(shown("conflictAIRawNote"));

  // × closes it; the resolver's button brings a new request.
  modal()->findChild<QPushButton*>("conflictAIClose")->click();
  pump();
  EXPECT_FALSE(app->conflictAIOpen);
  EXPECT_TRUE(view->dialogs().shown().back() == kConflictBlocksDialog);
}

TEST_F(ConflictAIModalTest, AFailedCheckOfTheFileKeepsTheProposalsStale) {
  ASSERT_NO_FATAL_FAILURE(openResolver());
  ai->outcome.Receipt = conflictReceipt("f.txt", {x, z}, "receipt-digest", "Agent");
  ai->outcome.Suggestions = {{.BlockID = x, .Proposed = "x merged", .Note = ""},
                             {.BlockID = z, .Proposed = "z merged", .Note = ""}};
  view->findChild<QPushButton*>("conflictSuggestAI")->click();
  pump();
  ASSERT_EQ(cards().size(), 2u);
  // After the write the file cannot be read again: the rest is stale.
  const base::Err gone = apperr::New(apperr::codes::IO, "ai.conflict.digest", "gone");
  ai->digest = std::unexpected(gone);
  in<QPushButton>(cards()[1], "conflictAIApply")->click();
  pump();
  ASSERT_EQ(cards().size(), 1u);
  ASSERT_TRUE(shown("conflictAIStale"));
  EXPECT_FALSE(shown("conflictAIError"));

  // The resolver reads the file again; its digest still cannot be computed.
  app->requests.ask(conflicts::OpenBlocks{"f.txt"});
  pump();
  EXPECT_TRUE(shown("conflictAIStale")) << "a failed check cleared the marking";
  EXPECT_FALSE(in<QPushButton>(cards()[0], "conflictAIApply")->isEnabled());
  ASSERT_TRUE(shown("conflictAIError"));
  EXPECT_EQ(modal()->findChild<QLabel*>("conflictAIError")->text(),
            QString::fromStdString(errorText(gone)));

  // A digest that is read decides again: the receipt's own clears both.
  ai->digest = std::string("receipt-digest");
  app->requests.ask(conflicts::OpenBlocks{"f.txt"});
  pump();
  EXPECT_FALSE(shown("conflictAIStale"));
  EXPECT_FALSE(shown("conflictAIError"));
  EXPECT_TRUE(in<QPushButton>(cards()[0], "conflictAIApply")->isEnabled());
}

// Cancel at the question about blocks that look secret: the dialog says
// nothing was sent and offers to ask again, which asks the question again.
TEST_F(ConflictAIModalTest, CancelAtTheSecretQuestionSaysNothingWasSentAndAsksAgain) {
  ASSERT_NO_FATAL_FAILURE(openResolver());
  ai->secretDigest = "looked-through";
  view->findChild<QPushButton*>("conflictSuggestAI")->click();
  pump();
  ASSERT_TRUE(app->confirmOpen());
  ASSERT_TRUE(app->confirming<conflictai::ConfirmAIConflictSecret>());
  app->confirmCancel();
  pump();
  ASSERT_TRUE(modal()->isVisible());
  ASSERT_TRUE(shown("conflictAINotSent"));
  EXPECT_EQ(modal()->findChild<QLabel*>("conflictAINotSent")->text(),
            QString::fromStdString(L::WorkbenchConflictAINotSent()));
  ASSERT_TRUE(shown("conflictAIAskAgain"));
  ASSERT_EQ(ai->asked.size(), 1u);

  modal()->findChild<QPushButton*>("conflictAIAskAgain")->click();
  pump();
  EXPECT_EQ(ai->asked.size(), 2u);
  EXPECT_EQ(ai->asked.back().confirmedSecret, "") << "asked again, not sent";
  ASSERT_TRUE(app->confirmOpen());
  EXPECT_TRUE(app->confirming<conflictai::ConfirmAIConflictSecret>());
  app->confirmAccept();
  pump();
  EXPECT_EQ(ai->asked.back().confirmedSecret, "looked-through");
  EXPECT_FALSE(shown("conflictAINotSent"));
  EXPECT_FALSE(shown("conflictAIAskAgain"));
}

}  // namespace
}  // namespace larkspire::views
