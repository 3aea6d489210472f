// The AI rail in a real window: beside the workbench when 1280 px are left
// beside the project rail, else over it with a scrim that closes it.

#include "views/ai/widgets/ai_rail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <string>

#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/ai/widgets/agent_text.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/test_fakes.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/shown_text.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

class AIRailWindowTest : public QtAppTest {
 protected:
  void SetUp() override {
    service::Services services;
    services.Git = service::Git::NewGit(nullptr, nullptr, {});
    services.Projects = std::make_shared<FakeProjects>();
    app = newTestApp(&host, config::Default(), std::move(services));
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    view = std::make_unique<WindowView>(*app);
    view->resize(1500, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    app->openRepo(repo.Root());
    pump();
    ASSERT_TRUE(app->repoReady());
  }

  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }

  testing::TempRepo repo;
  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

TEST_F(AIRailWindowTest, InlineAt1280BesideTheProjectRailOverlayBelow) {
  const float rail = repoRailWidth(*app);
  ASSERT_GT(rail, 0) << "the project rail is shown";

  app->toggleAIRail();
  view->resize(static_cast<int>(rail) + 1280, 900);
  pump();
  AIRail* inlineRail = view->aiRail();
  EXPECT_TRUE(inlineRail->isVisible());
  EXPECT_FALSE(view->aiRailOverlay()->isVisible());
  EXPECT_EQ(inlineRail->width(), 320);
  const QPoint at = inlineRail->mapTo(view.get(), QPoint(0, 0));
  auto* main = view->findChild<QWidget*>("workbenchMain");
  EXPECT_GE(at.x(), main->mapTo(view.get(), QPoint(main->width(), 0)).x())
      << "beside the main area, right of it";
  EXPECT_LE(at.x() + 320, view->width());

  view->resize(static_cast<int>(rail) + 1279, 900);
  pump();
  EXPECT_FALSE(inlineRail->isVisible());
  AIRailOverlay* overlay = view->aiRailOverlay();
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_TRUE(overlay->rail()->isVisible());
  EXPECT_EQ(overlay->geometry().top(), kAIRailOverlayTop);
  EXPECT_EQ(overlay->geometry().right(), view->width() - 1) << "pinned to the right edge";
  EXPECT_EQ(overlay->rail()->geometry().right(), overlay->width() - 1);

  QTest::mouseClick(overlay->scrim(), Qt::LeftButton, {}, QPoint(10, 10));
  pump();
  EXPECT_FALSE(app->aiRailOpen);
  EXPECT_FALSE(overlay->isVisible());
}

TEST_F(AIRailWindowTest, TheRailsCloseButtonAndTheSuggestionsUse) {
  app->aiRailOpen = true;
  app->aiPreview = "feat: <b>bold</b>\x1b[31m";
  ++app->aiPreviewRevision;
  pump();
  AIRail* r = view->aiRail();
  ASSERT_TRUE(r->suggestionBlock()->isVisible());
  EXPECT_FALSE(r->idleBlock()->isVisible());
  // Agent text is plain: markup shows as typed, an escape is made visible.
  EXPECT_TRUE(r->previewText()->toPlainText().startsWith("feat: <b>bold</b>"));
  EXPECT_FALSE(r->previewText()->toPlainText().contains(QChar(0x1b)));

  QTest::mouseClick(r->useButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(app->gitCommitMessage, "feat: <b>bold</b>\x1b[31m");
  EXPECT_TRUE(r->idleBlock()->isVisible());

  QTest::mouseClick(r->closeButton(), Qt::LeftButton);
  pump();
  EXPECT_FALSE(app->aiRailOpen);
  EXPECT_FALSE(r->isVisible());
}

// A reply far longer than what is drawn: each sync appends what arrived, the
// view keeps the newest characters (never half a pair), and Copy all takes
// the whole reply as the agent sent it.
TEST_F(AIRailWindowTest, ALongStreamDrawsItsNewestPartAndCopiesTheWhole) {
  app->aiRailOpen = true;
  app->aiBusy = true;
  pump();
  AIRail* r = view->aiRail();
  ASSERT_TRUE(r->busyBlock()->isVisible());
  std::string sent;
  for (int i = 0; i < 75; ++i) {
    std::string chunk = "chunk " + std::to_string(i) + " \xf0\x9f\x98\x80\t";
    while (chunk.size() < 4000) {
      chunk += "token \xe8\xa1\x8c \xc3\xa9 ";
      if (chunk.size() % 400 < 14) chunk += '\n';
    }
    sent += chunk;
    app->applyAIEvent({.Kind = "message", .Text = chunk, .Title = {}, .Status = {}});
    view->sync();
  }
  const QString drawn = r->streamText()->toPlainText();
  EXPECT_LE(drawn.size(), kAgentTextDrawnChars);
  EXPECT_GE(drawn.size(), kAgentTextDrawnChars / 2);
  EXPECT_TRUE(kit::shownLines(sent).endsWith(drawn)) << "the newest characters, in order";
  EXPECT_FALSE(drawn.front().isLowSurrogate());
  r->streamText()->copyAll();
  ASSERT_FALSE(host.copied.empty());
  EXPECT_EQ(host.copied.back(), sent) << "byte for byte";

  // The next turn starts over.
  app->aiRun.cancel();  // moves the run's generation, as a new turn's start does
  app->aiStreamChunks.clear();
  app->aiStream.clear();
  app->aiStreamJoined = 0;
  app->applyAIEvent({.Kind = "message", .Text = "next\x1b", .Title = {}, .Status = {}});
  view->sync();
  EXPECT_EQ(r->streamText()->toPlainText(), kit::shownLines("next\x1b"));
}

// A finished explanation of one long line shows its beginning in the modal,
// in pieces broken after a space; Copy all takes the whole text.
TEST_F(AIRailWindowTest, ALongExplanationDrawsItsBeginningAndCopiesTheWhole) {
  std::string text;
  for (int i = 0; text.size() < 100'000; ++i) text += "word" + std::to_string(i) + " \xe8\xa1\x8c ";
  app->aiOutput = text;
  app->aiOpen = true;
  pump();
  auto* out = dynamic_cast<AgentText*>(view->findChild<QTextEdit*>("aiOutput"));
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
  ASSERT_FALSE(host.copied.empty());
  EXPECT_EQ(host.copied.back(), text);
}

}  // namespace
}  // namespace larkspire::views
