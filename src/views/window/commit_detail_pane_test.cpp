// The commit detail pane in a shown window over a real repository: its
// chips follow the theme the window shows.

#include "views/history/widgets/commit_detail_pane.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "base/strings.h"
#include "views/kit/theme.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class CommitDetailPaneTest : public RepoWindowTest {};

// The ref chip, the root badge and the signature badge take the colours of
// the theme shown, also when the theme changes under the same commit, and
// are as wide as their text, never stretched across the row.
TEST_F(CommitDetailPaneTest, ChipsFollowTheTheme) {
  repo.CommitFile("a.txt", "a\n", "Root");
  repo.Git({"tag", "v1"});
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->showWorkbenchTab(WorkbenchTab::History);
  app->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();
  auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(app->gitCommitSignature.Status, "N");

  QLabel* ref = nullptr;
  for (QLabel* l : pane->findChildren<QLabel*>()) {
    if (l->text().contains("v1") && l->property("kind") == "chip") ref = l;
  }
  ASSERT_NE(ref, nullptr);
  const struct {
    const char* name;
    QLabel* chip;
    QColor DesignPalette::*background;
  } chips[] = {
      {"ref", ref, &DesignPalette::AccentSoft},
      {"root", pane->findChild<QLabel*>("commitRootBadge"), &DesignPalette::SurfaceWarm},
      {"signature", pane->findChild<QLabel*>("commitSignatureBadge"), &DesignPalette::SurfaceWarm},
  };
  for (const bool dark : {false, true}) {
    app->setTheme(dark ? "dark" : "light");
    pump();
    for (const auto& c : chips) {
      SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
      ASSERT_NE(c.chip, nullptr);
      ASSERT_TRUE(c.chip->isVisible());
      EXPECT_LE(c.chip->width(), c.chip->sizeHint().width());
      const QImage shot = c.chip->grab().toImage();
      EXPECT_EQ(shot.pixelColor(2, shot.height() / 2).name(),
                (designPalette(dark).*c.background).name());
    }
  }
}

}  // namespace
}  // namespace larkspire::views
