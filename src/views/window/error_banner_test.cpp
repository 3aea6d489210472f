// The error banner in a real window, offscreen: its buttons follow the
// recorded error and a click runs the action and redraws.

#include "views/framework/widgets/error_banner.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/test_fakes.h"
#include "views/window/window_fixture.h"

namespace larkspire::views {
namespace {

class ErrorBannerTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
    showFakeRepo(*app);
    view->sync();
    banner = view->findChild<ErrorBanner*>("errorBanner");
    ASSERT_TRUE(banner);
  }

  QStringList labels() const {
    QStringList out;
    for (QPushButton* b : banner->buttons()) out << b->text();
    return out;
  }

  ErrorBanner* banner = nullptr;
};

TEST_F(ErrorBannerTest, ButtonsFollowTheCodeAndAClickActs) {
  EXPECT_FALSE(banner->isVisible());
  app->reportError(apperr::New("git_auth", "git.fetch", "denied"));
  view->sync();
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->message().toStdString(), locales::ErrorsGitAuth());
  EXPECT_EQ(labels(), (QStringList{"Git settings", "Copy ssh-add -l", "Git output", "Open terminal",
                                   "Close"}));

  // Copying leaves the banner; the toast shows after the redraw the click asked for.
  QTest::mouseClick(banner->buttons()[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(host.copied.back(), "ssh-add -l");
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(view->toastText().toStdString(), locales::WorkbenchAuthSSHCopied());

  app->reportError(apperr::New("git_locked", "git.commit", "index.lock"));
  view->sync();
  EXPECT_EQ(labels(),
            (QStringList{"Clear locks", "Refresh", "Git output", "Open terminal", "Close"}));

  QTest::mouseClick(banner->buttons().back(), Qt::LeftButton);
  settle();
  EXPECT_EQ(app->errorMsg(), "");
  EXPECT_FALSE(banner->isVisible());
}

// A label with an "&" shows it, with no mnemonic taken from the next letter.
// A message of several lines (what a hook or a remote said, quoted) keeps
// its line breaks in the banner; the status line shows its first line.
TEST_F(ErrorBannerTest, AMessageOfSeveralLinesKeepsItsBreaks) {
  app->ShowError("A hook refused.\n│ first <b>line</b>\n│ second line", "git_hook");
  view->sync();
  ASSERT_TRUE(banner->isVisible());
  auto* text = banner->findChild<QLabel*>("errorMessage");
  ASSERT_NE(text, nullptr);
  QTextDocument drawn;
  drawn.setHtml(text->text());
  EXPECT_EQ(drawn.toPlainText().toStdString(),
            "A hook refused.\n│ first <b>line</b>\n│ second line");
  auto* status = view->findChild<ElidedLabel*>("statusText");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->fullText().toStdString(), "A hook refused.");
}

TEST_F(ErrorBannerTest, AnAmpersandInALabelIsShownAsItIs) {
  app->reportError(apperr::New("git", "git.push", "no upstream"), {.NoUpstreamBlock = true});
  view->sync();
  QPushButton* setUpstream = nullptr;
  for (QPushButton* b : banner->buttons()) {
    if (b->accessibleName().toStdString() == locales::WorkbenchSetUpstreamAction()) setUpstream = b;
  }
  ASSERT_TRUE(setUpstream);
  EXPECT_EQ(setUpstream->text().toStdString(), "Set upstream && push");
  EXPECT_TRUE(QKeySequence::mnemonic(setUpstream->text()).isEmpty());
}

}  // namespace
}  // namespace larkspire::views
