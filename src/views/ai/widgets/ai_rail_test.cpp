// The AI rail and the explanation modal over the AI part alone, offscreen,
// with a real repository shown: a long stream draws its newest part, a long
// explanation its beginning, and Copy all takes the whole text.

#include "views/ai/widgets/ai_rail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextEdit>
#include <string>

#include "testing/temp_repo.h"
#include "views/ai/ai_part.h"
#include "views/ai/widgets/agent_text.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/shown_text.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The rail shown at its width beside a dialog stack with the explanation
// modal.
class AIRailWidgetsTest : public GitPartTest<AIPart, registerAI, QtAppTest> {
 protected:
  AIRailWidgetsTest() { registerAIModal(dialogs_.dialogs(), *app_); }

  void SetUp() override {
    open(repo.Root());
    ASSERT_TRUE(app_->repoReady());
    rail.resize(kAIRailWidth, 900);
    rail.show();
    pump();
  }

  // Brings the rail and the dialogs in line with the part.
  void sync() {
    rail.sync();
    dialogs_.sync();
  }
  // Runs the finished background work and lets the widgets follow.
  void pump() {
    dialogs_.pump();
    rail.sync();
  }

  testing::TempRepo repo;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
  AIRail rail{*app_};
};

// A reply far longer than what is drawn: each sync appends what arrived, the
// view keeps the newest characters (never half a pair), and Copy all takes
// the whole reply as the agent sent it.
TEST_F(AIRailWidgetsTest, ALongStreamDrawsItsNewestPartAndCopiesTheWhole) {
  app_->aiRailOpen = true;
  app_->aiBusy = true;
  pump();
  AIRail* r = &rail;
  ASSERT_TRUE(r->busyBlock()->isVisible());
  std::string sent;
  for (int i = 0; i < 75; ++i) {
    std::string chunk = "chunk " + std::to_string(i) + " \xf0\x9f\x98\x80\t";
    while (chunk.size() < 4000) {
      chunk += "token \xe8\xa1\x8c \xc3\xa9 ";
      if (chunk.size() % 400 < 14) chunk += '\n';
    }
    sent += chunk;
    app_->applyAIEvent({.Kind = "message", .Text = chunk, .Title = {}, .Status = {}});
    sync();
  }
  const QString drawn = r->streamText()->toPlainText();
  EXPECT_LE(drawn.size(), kAgentTextDrawnChars);
  EXPECT_GE(drawn.size(), kAgentTextDrawnChars / 2);
  EXPECT_TRUE(kit::shownLines(sent).endsWith(drawn)) << "the newest characters, in order";
  EXPECT_FALSE(drawn.front().isLowSurrogate());
  r->streamText()->copyAll();
  ASSERT_FALSE(host_.copied.empty());
  EXPECT_EQ(host_.copied.back(), sent) << "byte for byte";

  // The next turn starts over.
  app_->aiRun.cancel();  // moves the run's generation, as a new turn's start does
  app_->aiStreamChunks.clear();
  app_->aiStream.clear();
  app_->aiStreamJoined = 0;
  app_->applyAIEvent({.Kind = "message", .Text = "next\x1b", .Title = {}, .Status = {}});
  sync();
  EXPECT_EQ(r->streamText()->toPlainText(), kit::shownLines("next\x1b"));
}

// A finished explanation of one long line shows its beginning in the modal,
// in pieces broken after a space; Copy all takes the whole text.
TEST_F(AIRailWidgetsTest, ALongExplanationDrawsItsBeginningAndCopiesTheWhole) {
  std::string text;
  for (int i = 0; text.size() < 100'000; ++i) text += "word" + std::to_string(i) + " \xe8\xa1\x8c ";
  app_->aiOutput = text;
  app_->aiOpen = true;
  pump();
  auto* out = dynamic_cast<AgentText*>(dialogs_.find<QTextEdit>("aiOutput"));
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->isVisible());
  const QStringList pieces = out->toPlainText().split(QLatin1Char('\n'));
  qsizetype drawn = 0;
  for (const QString& piece : pieces) {
    EXPECT_LE(piece.size(), kAgentTextLineChars);
    EXPECT_TRUE(piece.endsWith(QLatin1Char(' ')) || &piece == &pieces.back());
    drawn += piece.size();
  }
  EXPECT_LE(drawn, kAgentTextDrawnChars);
  EXPECT_GE(drawn, kAgentTextDrawnChars / 2);
  EXPECT_TRUE(kit::shownLines(text).startsWith(pieces.join(QString())));
  out->copyAll();
  ASSERT_FALSE(host_.copied.empty());
  EXPECT_EQ(host_.copied.back(), text);
}

}  // namespace
}  // namespace larkspire::views
