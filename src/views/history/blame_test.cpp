// Blame and the ways into a file's history, over real repositories: the
// ignore-revisions file, the newest load winning, errors, and the jump from
// a blamed line to its commit.

#include <gtest/gtest.h>

#include <string>

#include "views/history/blame_compare_fixture.h"
#include "views/history/requests.h"

namespace larkspire::views {
namespace {

class BlameTest : public BlameCompareTest {
 protected:
  BlameTest() {
    first_ = repo_.CommitFile("a.txt", "one\ntwo\n", "Add a");
    // A formatting commit: only the indentation of the first line moves.
    format_ = repo_.CommitFile("a.txt", "  one\ntwo\n", "Indent a");
  }

  // Lists the formatting commit in the ignore-revisions file.
  void addIgnoreRevs() {
    repo_.CommitFile(".git-blame-ignore-revs", format_ + "\n", "Ignore the indentation");
  }

  const std::string& firstLineHash() const { return app_->blameLines.at(0).Hash; }

  std::string first_, format_;
};

TEST_F(BlameTest, WithoutIgnoreRevsFileTheOptionIsNeverUsed) {
  open(repo_.Root());
  app_->blameIgnoreRevs = true;  // left ticked from another repository's blame
  app_->openBlameRev("a.txt", "");
  drain();

  EXPECT_TRUE(app_->blameOpen);
  EXPECT_FALSE(app_->blameLoading);
  EXPECT_EQ(app_->blamePath, "a.txt");
  ASSERT_EQ(app_->blameLines.size(), 2u);
  EXPECT_EQ(firstLineHash(), format_);
  EXPECT_EQ(app_->blameLines[0].Text, "  one");
  EXPECT_FALSE(app_->blameHasIgnoreRevs);
  EXPECT_FALSE(app_->blameIgnoreRevs);
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
}

TEST_F(BlameTest, IgnoreRevsFileSkipsTheFormattingCommitUntilASwitch) {
  addIgnoreRevs();
  testing::TempRepo plain;
  identity(plain);
  plain.CommitFile("a.txt", "x\n", "Add a");

  open(repo_.Root());
  app_->openBlameRev("a.txt", "");
  drain();
  EXPECT_TRUE(app_->blameHasIgnoreRevs);
  EXPECT_EQ(firstLineHash(), format_);

  app_->setBlameIgnoreRevs(true);
  EXPECT_TRUE(app_->blameLoading);
  drain();
  EXPECT_EQ(firstLineHash(), first_);
  app_->setBlameIgnoreWS(true);
  drain();

  // A switch closes the dialog and forgets the file's box; the whitespace
  // option stays for the next blame.
  open(plain.Root());
  EXPECT_FALSE(app_->blameOpen);
  EXPECT_FALSE(app_->blameIgnoreRevs);
  EXPECT_FALSE(app_->blameHasIgnoreRevs);
  EXPECT_TRUE(app_->blameIgnoreWS);
  app_->openBlameRev("a.txt", "");
  drain();
  EXPECT_FALSE(app_->blameHasIgnoreRevs);
  ASSERT_EQ(app_->blameLines.size(), 1u);
}

// A slower older load (the box still ticked) finishing after the newer one
// must not put back the lines of an option no longer ticked.
TEST_F(BlameTest, OnlyTheNewestLoadLands) {
  addIgnoreRevs();
  open(repo_.Root());
  app_->openBlameRev("a.txt", "");
  drain();

  host_.holdNext = "git.blame";
  app_->setBlameIgnoreRevs(true);  // held back: would blame the first commit
  app_->setBlameIgnoreRevs(false);
  drain();
  EXPECT_EQ(firstLineHash(), format_);
  host_.release();
  EXPECT_EQ(firstLineHash(), format_);
  EXPECT_FALSE(app_->blameLoading);
}

TEST_F(BlameTest, FailedLoadClosesTheDialogAndShowsTheError) {
  struct Case {
    const char* name;
    std::string path, rev;
  };
  const Case cases[] = {
      {"path missing at the revision", "gone.txt", "HEAD"},
      {"unknown revision", "a.txt", "no-such-rev"},
      {"revision that reads as an option", "a.txt", "-p"},
  };
  open(repo_.Root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->clearError();
    app_->openBlameRev(c.path, c.rev);
    EXPECT_TRUE(app_->blameOpen);
    drain();
    EXPECT_FALSE(app_->blameOpen);
    EXPECT_FALSE(app_->blameLoading);
    EXPECT_FALSE(app_->errorMsg().empty());
  }
}

TEST_F(BlameTest, ANameWithBlanksIsBlamedAsItIs) {
  repo_.CommitFile(" a.txt ", "padded\n", "Add a padded name");
  open(repo_.Root());
  app_->openBlameRev(" a.txt ", "");
  drain();
  EXPECT_EQ(app_->blamePath, " a.txt ");
  ASSERT_EQ(app_->blameLines.size(), 1u);
  EXPECT_EQ(app_->blameLines[0].Text, "padded");
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
}

TEST_F(BlameTest, BlameAtARevisionAndOfAnEmptyFile) {
  repo_.CommitFile("empty.txt", "", "Add an empty file");
  open(repo_.Root());
  app_->openBlameAt("a.txt", " " + first_ + " ");
  EXPECT_EQ(app_->blameRev, first_);
  drain();
  ASSERT_EQ(app_->blameLines.size(), 2u);
  EXPECT_EQ(app_->blameLines[0].Text, "one");
  EXPECT_EQ(firstLineHash(), first_);

  app_->openBlameRev("empty.txt", "");
  drain();
  EXPECT_TRUE(app_->blameOpen);
  EXPECT_TRUE(app_->blameLines.empty());
}

TEST_F(BlameTest, LineMenuOpensAndCopies) {
  open(repo_.Root());
  app_->openBlameRev("a.txt", "");
  drain();
  auto menu = app_->blameLineMenu(1);
  ASSERT_EQ(menu.size(), 3u);
  menu[1].run();
  menu[2].run();
  ASSERT_EQ(host_.copied.size(), 2u);
  EXPECT_EQ(host_.copied[0], first_);
  EXPECT_EQ(host_.copied[1], "two");
  EXPECT_TRUE(app_->blameLineMenu(2).empty());

  menu[0].run();
  EXPECT_FALSE(app_->blameOpen);
  EXPECT_EQ(app_->gitHistoryFocus, first_);
}

// The jump sets what the History tab honours: the tab, and the commit its
// next first page selects instead of loading the first row's detail.
TEST_F(BlameTest, OpenCommitFromBlameShowsTheHistoryTabFocusedOnIt) {
  open(repo_.Root());
  app_->selectWorkbenchTab(WorkbenchTab::Changes);
  app_->openBlameRev("a.txt", "");
  drain();
  app_->openCommitFromBlame("  ");
  EXPECT_TRUE(app_->blameOpen);

  app_->openCommitFromBlame(" " + first_ + " ");
  EXPECT_FALSE(app_->blameOpen);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::History);
  EXPECT_EQ(app_->router.Path(), "/workbench");
  EXPECT_EQ(app_->gitHistoryFocus, first_);
}

TEST_F(BlameTest, FileHistoryEntryPoints) {
  struct Case {
    const char* name;
    bool asked;  // through the request, else the method with the revision
    std::string path, rev;
    bool shown;
    std::string wantPath, wantRef;
  };
  const Case cases[] = {
      {"change list", true, "a.txt", "", true, "a.txt", ""},
      // file names are literal: " a.txt" is another file than "a.txt"
      {"name with a leading blank", true, " a.txt", "", true, " a.txt", ""},
      {"commit file row", false, "a.txt", " abc1234 ", true, "a.txt", "abc1234"},
      {"a name of blanks is a file too", true, "  ", "", true, "  ", ""},
      {"empty path", true, "", "", false, "", ""},
      {"blank revision from a commit", false, "a.txt", " ", false, "", ""},
  };
  open(repo_.Root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->selectWorkbenchTab(WorkbenchTab::Changes);
    app_->gitCommitSelected = 5;
    app_->gitHistoryPath.clear();
    app_->gitHistoryRef = "old";
    if (c.asked) {
      app_->requests.ask(history::FileHistory{c.path});
    } else {
      app_->showFileHistoryAt(c.path, c.rev);
    }
    EXPECT_EQ(app_->workbenchTab(), c.shown ? WorkbenchTab::History : WorkbenchTab::Changes);
    EXPECT_EQ(app_->gitCommitSelected, c.shown ? 0 : 5);
    EXPECT_EQ(app_->gitHistoryPath, c.wantPath);
    EXPECT_EQ(app_->gitHistoryRef, c.shown ? c.wantRef : "old");
  }
}

TEST_F(BlameTest, BlameCommandOpensTheDialogAtTheRevision) {
  open(repo_.Root());
  app_->requests.ask(history::Blame{"a.txt", first_});
  EXPECT_TRUE(app_->blameOpen);
  EXPECT_EQ(app_->blameRev, first_);
  drain();
  EXPECT_EQ(firstLineHash(), first_);
}

}  // namespace
}  // namespace larkspire::views
