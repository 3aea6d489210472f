// The diff area of a conflicted file in a real window over a real merge: a
// text conflict lists its blocks (no "all clear" badge) and opens the
// resolver; a binary one says it is binary, lists nothing, and its "Use both"
// is disabled with the reason as its tooltip.

#include "views/workbench/widgets/conflict_body.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "locales/catalog_gen.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/diff_body.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ConflictBodyTest : public RepoWindowTest {
 protected:
  // f.txt (two blocks) and b.bin (binary) changed on both sides, merged.
  void conflictMerge() {
    repo.Write("f.txt", "l1\nA\nl3\nl4\nl5\nl6\nl7\nB\nl9\n");
    repo.CommitFile("b.bin", std::string("base\0", 5), "base");
    repo.Git({"checkout", "-q", "-b", "topic"});
    repo.Write("f.txt", "l1\ntheirs1\nl3\nl4\nl5\nl6\nl7\ntheirs2\nl9\n");
    repo.CommitFile("b.bin", std::string("theirs\0", 7), "theirs");
    repo.Git({"checkout", "-q", "-"});
    repo.Write("f.txt", "l1\nours1\nl3\nl4\nl5\nl6\nl7\nours2\nl9\n");
    repo.CommitFile("b.bin", std::string("ours\0", 5), "ours");
    ASSERT_NE(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
  }
  void select(const std::string& path) {
    for (size_t i = 0; i < app->gitRows.size(); ++i) {
      if (app->gitRows[i].file() && app->gitRows[i].Path == path) {
        app->selectGitRow(static_cast<int>(i));
        pump();
        return;
      }
    }
    FAIL() << "no row " << path;
  }
  template <class W>
  W* shown(const char* name) {
    W* w = workbench()->viewer()->findChild<W*>(name);
    return w && w->isVisible() ? w : nullptr;
  }
};

TEST_F(ConflictBodyTest, ShowsTheBlocksOrSaysTheFileIsBinary) {
  conflictMerge();
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->showWorkbenchTab(WorkbenchTab::Changes);
  pump();
  struct Case {
    std::string path;
    std::string title;
    size_t cards;
    bool both;
  };
  const Case cases[] = {{"f.txt", L::WorkbenchConflictBlocksLeft(2), 2, true},
                        {"b.bin", L::WorkbenchConflictBinary(), 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_NO_FATAL_FAILURE(select(c.path));
    ViewerCard* viewer = workbench()->viewer();
    ASSERT_EQ(viewer->bodyIndex(), static_cast<int>(DiffBodyCase::Conflict));
    ConflictBody* body = viewer->conflictBody();
    ASSERT_TRUE(body->isVisible());
    for (QFrame* f : viewer->findChildren<QFrame*>()) {
      auto* e = dynamic_cast<kit::EmptyState*>(f);
      EXPECT_FALSE(e && e->isVisible()) << "no empty state, nor its check badge";
    }
    auto* title = shown<QLabel>("conflictBodyTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text().toStdString(), c.title);
    EXPECT_EQ(body->shownCards().size(), c.cards);
    EXPECT_EQ(shown<QPushButton>("conflictBodyBlocks") != nullptr, c.cards > 0);
    auto* both = shown<QPushButton>("diffConflictUseBoth");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->isEnabled(), c.both);
    EXPECT_EQ(both->toolTip().toStdString(), c.both ? "" : L::WorkbenchConflictBothBinary());
  }
  // The text file's entry opens the resolver on it.
  ASSERT_NO_FATAL_FAILURE(select("f.txt"));
  QTest::mouseClick(shown<QPushButton>("conflictBodyBlocks"), Qt::LeftButton);
  pump();
  EXPECT_TRUE(app->conflictOpen);
  EXPECT_EQ(app->conflictPath, "f.txt");
}

}  // namespace
}  // namespace larkspire::views
