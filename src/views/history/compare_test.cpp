// The comparison of two revisions: the mark and its toasts, the ways into
// the dialog over real repositories, and only the newest request landing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/history/blame_compare_fixture.h"
#include "views/history/history_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

TEST(SameGitRev, Cases) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"abcdef123456", "abcdef123456", true},
      {" ABCDEF1 ", "abcdef123456", true},  // case and abbreviation from 7 on
      {"abcdef123456", "abcdef1", true},    // either side may be the short one
      {"abcdef", "abcdef123456", false},    // 6 characters are not enough
      {"abcdef1", "abcdef2", false},
      {"abcdef1234", "abcdef1299", false},  // no prefix of the other
      {"", "", false},
      {"  ", "abcdef1", false},
      {"HEAD", "head", true},
      {"main", "main~1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameGitRev(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

class CompareTest : public BlameCompareTest {
 protected:
  CompareTest() {
    c1_ = repo_.CommitFile("a.txt", "a\n", "Add a");
    c2_ = repo_.CommitFile("b.txt", "b\n", "Add b");
    c3_ = repo_.CommitFile("c.txt", "c\n", "Add c");
  }

  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& f : app_->compareFiles) out.push_back(f.Status + " " + f.Path);
    return out;
  }

  std::string c1_, c2_, c3_;
};

TEST_F(CompareTest, MarkAndCompareToasts) {
  struct Case {
    const char* name;
    std::string mark, label;  // mark empty: none
    std::string other;
    std::string wantShort, wantToast;
  };
  const std::string twelve = "abcdef123456";
  const Case cases[] = {
      {"no mark", "", "", "abcdef1", "", L::WorkbenchCompareNeedMark()},
      {"same in capitals", twelve, "", "ABCDEF1", "abcdef1", L::WorkbenchCompareSame()},
      {"same with a label", twelve, " v1 ", twelve, "v1", L::WorkbenchCompareSame()},
      // Not the same: no toast of its own (and without a repository no dialog).
      {"6 characters", twelve, "", "abcdef", "abcdef1", L::WorkbenchCompareMarkedToast("abcdef1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->clearCompareMark();
    app_->clearToast();
    if (!c.mark.empty()) {
      app_->markCompareBase(" " + c.mark + " ", c.label);
      EXPECT_EQ(app_->gitCompareBase, c.mark);
      EXPECT_EQ(app_->gitCompareBaseShort, c.wantShort);
      EXPECT_EQ(app_->toastMsg(), L::WorkbenchCompareMarkedToast(c.wantShort));
    }
    app_->openCompareWith(c.other, "");
    EXPECT_EQ(app_->toastMsg(), c.wantToast);
    EXPECT_FALSE(app_->compareOpen);
  }

  // A blank revision neither marks nor compares.
  app_->clearCompareMark();
  app_->markCompareBase("  ", "x");
  EXPECT_TRUE(app_->gitCompareBase.empty());
}

TEST_F(CompareTest, TwoSelectedCommitsCompareTheLowerWithTheUpper) {
  open(repo_.Root());
  app_->gitHistory.clear();
  for (const std::string& h : {c3_, c2_, c1_}) {  // newest first, as the list shows them
    model::CommitInfo c;
    c.Hash = h;
    c.Short = h.substr(0, 7);
    app_->gitHistory.push_back(c);
  }
  app_->gitCommitSelection = {c1_, c3_};
  app_->compareSelectedCommits();

  EXPECT_EQ(app_->gitCompareBase, c1_);
  EXPECT_EQ(app_->compareOld, c1_);
  EXPECT_EQ(app_->compareNew, c3_);
  EXPECT_EQ(app_->compareOldShort, c1_.substr(0, 7));
  EXPECT_TRUE(app_->gitCommitSelection.empty());
  EXPECT_TRUE(app_->compareOpen);
  EXPECT_TRUE(app_->compareLoading);
  drain();

  EXPECT_FALSE(app_->compareLoading);
  EXPECT_EQ(files(), (std::vector<std::string>{"A b.txt", "A c.txt"}));
  EXPECT_EQ(app_->compareStats.NewOnly, 2);
  EXPECT_EQ(app_->compareStats.OldOnly, 0);
  EXPECT_EQ(app_->compareSelected, 0);
  EXPECT_EQ(app_->compareDiffPath, "b.txt");
  EXPECT_FALSE(app_->compareDiffLoading);
  ASSERT_EQ(app_->compareDiffRows.size(), 2u);  // the hunk header and "+b"
  EXPECT_EQ(app_->compareDiffRows[1].Line.Text, "b");

  // Choosing another file loads its diff.
  app_->selectCompareFile(1);
  drain();
  EXPECT_EQ(app_->compareDiffPath, "c.txt");
  EXPECT_EQ(app_->compareDiffRows.at(1).Line.Text, "c");
}

TEST_F(CompareTest, BranchAgainstHead) {
  repo_.Git({"checkout", "-q", "-b", "feature"});
  repo_.CommitFile("f.txt", "f\n", "Add f");
  repo_.Git({"checkout", "-q", "main"});
  open(repo_.Root());

  app_->compareBranchWithCurrent(" feature ");
  EXPECT_EQ(app_->gitCompareBase, "HEAD");
  EXPECT_EQ(app_->gitCompareBaseShort, "HEAD");
  EXPECT_EQ(app_->compareOldShort, "HEAD");
  EXPECT_EQ(app_->compareNewShort, "feature");
  drain();
  EXPECT_EQ(files(), (std::vector<std::string>{"A f.txt"}));
  EXPECT_EQ(app_->compareStats.NewOnly, 1);

  // Clear mark leaves the comparison on screen.
  app_->clearCompareMark();
  EXPECT_TRUE(app_->gitCompareBase.empty());
  EXPECT_TRUE(app_->compareOpen);
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(CompareTest, PathToSelectAndErrors) {
  open(repo_.Root());
  struct Case {
    const char* name;
    std::string base, path;
    bool open;
    int selected;
    std::string diffPath;
  };
  const Case cases[] = {
      {"named file", c1_, "c.txt", true, 1, "c.txt"},
      {"named file not among them", c1_, "zzz.txt", true, 0, "b.txt"},
      {"unknown revision", "no-such-rev", "", false, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->clearError();
    app_->openCompareRange(c.base, "", c3_, "", c.path);
    drain();
    EXPECT_EQ(app_->compareOpen, c.open);
    EXPECT_EQ(app_->compareSelected, c.selected);
    EXPECT_EQ(app_->compareDiffPath, c.diffPath);
    EXPECT_EQ(app_->errorMsg().empty(), c.open) << app_->errorMsg();
  }
}

// Two comparisons started quickly, the first finishing last: only the
// second's files and counts appear.
TEST_F(CompareTest, OnlyTheNewestComparisonLands) {
  open(repo_.Root());
  host_.holdNext = "git.compare";
  app_->openCompareRange(c1_, "", c3_, "", "");
  app_->openCompareRange(c2_, "", c3_, "", "");
  drain();
  host_.release();
  drain();
  EXPECT_EQ(app_->compareOld, c2_);
  EXPECT_EQ(files(), (std::vector<std::string>{"A c.txt"}));
  EXPECT_EQ(app_->compareStats.NewOnly, 1);
  EXPECT_EQ(app_->compareDiffPath, "c.txt");
}

// The mark names a revision of the repository it was set in: compared
// against in another one, Git would not know it.
TEST_F(CompareTest, RepositorySwitchClosesTheDialogAndForgetsTheMark) {
  testing::TempRepo other;
  identity(other);
  other.CommitFile("x.txt", "x\n", "Add x");
  open(repo_.Root());
  app_->markCompareBase(c1_, "");
  app_->openCompareWith(c3_, "");
  drain();
  ASSERT_TRUE(app_->compareOpen);

  open(other.Root());
  EXPECT_FALSE(app_->compareOpen);
  EXPECT_TRUE(app_->compareFiles.empty());
  EXPECT_TRUE(app_->gitCompareBase.empty());
  EXPECT_TRUE(app_->gitCompareBaseShort.empty());
}

}  // namespace
}  // namespace larkspire::views
