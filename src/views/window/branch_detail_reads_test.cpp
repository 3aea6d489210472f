// The branch detail in a shown window over a real repository: counting a
// branch's commits walks its whole history, so the window reads the count
// (with the recent commits) only while the detail pane shows, and once per
// tip. The watcher is switched off; each step tells the window what the
// watcher would after a write from outside.

#include <algorithm>
#include <string>

#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class BranchDetailReadsTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    commitAndBranch("feature");
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
    app->services().Git->SetOnRepoChange({});
    pump();
  }

  // How many reads of the branch detail (recent commits and count) and of
  // the branch list the window started since the last call.
  struct Started {
    long detail = 0;
    long lists = 0;
  };
  Started started() {
    const auto from = host.tasks.begin() + static_cast<std::ptrdiff_t>(seen_);
    Started s{std::count(from, host.tasks.end(), "git.branch-log"),
              std::count(from, host.tasks.end(), "git.branches")};
    seen_ = host.tasks.size();
    return s;
  }

  // A commit made outside the program, as the watcher reports it.
  void commitOutside(const std::string& subject) {
    repo.CommitFile("a.txt", subject + "\n", subject);
    changed({.refs = true, .index = true, .worktree = true});
  }
  void changed(const model::RepoChange& change) {
    ASSERT_TRUE(app->repoChanged(app->gitRepo->ID, {change}));
    pump();
  }

  size_t seen_ = 0;
};

TEST_F(BranchDetailReadsTest, TheCountIsReadOnlyWhileTheDetailShowsAndOncePerTip) {
  // The Files tab shows: refreshes and moved refs read neither the list
  // nor the detail, which no screen shown draws.
  started();
  app->refreshGit();
  pump();
  commitOutside("second");
  Started s = started();
  EXPECT_EQ(s.detail, 0);
  EXPECT_EQ(s.lists, 0);

  // The Branches tab shows: the list, and one read of the tip it shows.
  app->showWorkbenchTab(WorkbenchTab::Branches);
  pump();
  s = started();
  EXPECT_EQ(s.lists, 1);
  EXPECT_EQ(s.detail, 1);
  EXPECT_EQ(app->selectedBranch()->Name, "main");
  EXPECT_EQ(app->gitBranchTotal, 2);

  // Refreshes and ref moves that leave main's tip where it is read nothing.
  app->refreshGit();
  pump();
  repo.Git({"branch", "other"});
  changed({.refs = true});
  s = started();
  EXPECT_EQ(s.detail, 0);
  EXPECT_GE(s.lists, 1);

  // A commit moves the tip: one read, with the new count.
  commitOutside("third");
  EXPECT_EQ(started().detail, 1);
  EXPECT_EQ(app->gitBranchTotal, 3);

  // Hidden again, a commit reads nothing; shown again, the moved tip is
  // read once, and a second showing of the same tip reads nothing.
  app->showWorkbenchTab(WorkbenchTab::Changes);
  pump();
  commitOutside("fourth");
  EXPECT_EQ(started().detail, 0);
  app->showWorkbenchTab(WorkbenchTab::Branches);
  pump();
  EXPECT_EQ(started().detail, 1);
  EXPECT_EQ(app->gitBranchTotal, 4);
  app->showWorkbenchTab(WorkbenchTab::Changes);
  pump();
  app->showWorkbenchTab(WorkbenchTab::Branches);
  pump();
  EXPECT_EQ(started().detail, 0);
}

// The repository's memory keeps what the detail read: back from another
// repository, an unmoved tip is not read again; once the list shows a tip
// moved meanwhile, it is.
TEST_F(BranchDetailReadsTest, BackFromAnotherRepositoryOnlyAMovedTipIsReadAgain) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  app->showWorkbenchTab(WorkbenchTab::Branches);
  pump();
  started();
  app->openRepo(other.Root());
  pump();
  EXPECT_EQ(started().detail, 1);  // the other repository's main
  app->openRepo(repo.Root());
  pump();
  EXPECT_EQ(started().detail, 0);
  EXPECT_EQ(app->gitBranchTotal, 1);

  app->openRepo(other.Root());
  pump();
  started();
  repo.CommitFile("a.txt", "two\n", "second");
  app->openRepo(repo.Root());
  pump();
  changed({.refs = true, .index = true, .worktree = true});
  EXPECT_EQ(started().detail, 1);
  EXPECT_EQ(app->gitBranchTotal, 2);
}

}  // namespace
}  // namespace larkspire::views
