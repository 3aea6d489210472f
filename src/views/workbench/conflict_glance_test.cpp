// The diff area of a conflicted file over real merges: a text conflict lists
// the blocks it has left and leads to the resolver and the three-way editor,
// and follows the blocks as they are resolved; a binary conflict says it is
// binary and offers "Use both" nowhere, while a side still resolves it.

#include "views/workbench/conflict_glance.h"

#include <gtest/gtest.h>

#include <string>

#include "locales/catalog_gen.h"
#include "views/conflicts/requests.h"
#include "views/framework/git_app_fixture.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_header.h"

namespace larkspire::views {
namespace {

namespace L = locales;

const std::string kBase = "l1\nA\nl3\nl4\nl5\nl6\nl7\nB\nl9\n";
const std::string kOurs = "l1\nours1\nl3\nl4\nl5\nl6\nl7\nours2\nl9\n";
const std::string kTheirs = "l1\ntheirs1\nl3\nl4\nl5\nl6\nl7\ntheirs2\nl9\n";
const std::string kBinBase("base\0", 5), kBinOurs("ours\0", 5), kBinTheirs("theirs\0", 7);

class ConflictGlanceTest : public GitAppTest {
 protected:
  // f.txt (two blocks) and b.bin (binary) changed on both sides, merged.
  void SetUp() override {
    repo_.Write("f.txt", kBase);
    repo_.CommitFile("b.bin", kBinBase, "base");
    repo_.Git({"checkout", "-q", "-b", "topic"});
    repo_.Write("f.txt", kTheirs);
    repo_.CommitFile("b.bin", kBinTheirs, "theirs");
    repo_.Git({"checkout", "-q", "-"});
    repo_.Write("f.txt", kOurs);
    repo_.CommitFile("b.bin", kBinOurs, "ours");
    ASSERT_NE(testing::RunGit(repo_.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
    open(repo_.Root());
  }
  int rowOf(const std::string& path) {
    for (size_t i = 0; i < app_->gitRows.size(); ++i) {
      if (app_->gitRows[i].file() && app_->gitRows[i].Path == path) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no row " << path;
    return -1;
  }
  void select(const std::string& path) {
    app_->selectGitRow(rowOf(path));
    host_.Drain();
  }
  const MenuItem* menuItem(const std::vector<MenuItem>& menu, const std::string& label) {
    for (const MenuItem& m : menu) {
      if (m.label == label) return &m;
    }
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }

  testing::TempRepo repo_;
};

TEST_F(ConflictGlanceTest, TheSelectedConflictShowsWhatIsLeftAndTheChoicesThatRemain) {
  struct Case {
    std::string path;
    ConflictBodyKind kind;
    std::string title;
    std::string text;
    size_t cards;
    bool entries;  // "Resolve blocks" and "Three-way editor"
    bool both;
  };
  const Case cases[] = {
      {"f.txt", ConflictBodyKind::Blocks, L::WorkbenchConflictBlocksLeft(2), "", 2, true, true},
      {"b.bin", ConflictBodyKind::Binary, L::WorkbenchConflictBinary(),
       L::WorkbenchConflictBinaryHint(), 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    select(c.path);
    ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
    EXPECT_EQ(diffBodyCase(*app_), DiffBodyCase::Conflict);
    const ConflictBodyView v = conflictBodyView(*app_);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.text, c.text);
    ASSERT_EQ(v.cards.size(), c.cards);
    EXPECT_EQ(v.blocksAction, c.entries);
    EXPECT_EQ(v.threeWayAction, c.entries);
    EXPECT_TRUE(v.more.empty());
    EXPECT_EQ(diffInfoBar(*app_).conflictBoth, c.both);
    const auto menu = changeRowMenu(*app_, rowOf(c.path));
    const MenuItem* both = menuItem(menu, L::WorkbenchUseBoth());
    const MenuItem* ours = menuItem(menu, L::WorkbenchUseOurs());
    ASSERT_TRUE(both && ours);
    EXPECT_EQ(both->enabled, c.both);
    EXPECT_TRUE(ours->enabled);
  }
  // The text file's cards carry each side's lines, in file order.
  select("f.txt");
  const ConflictBodyView text = conflictBodyView(*app_);
  ASSERT_EQ(text.cards.size(), 2u);
  EXPECT_EQ(text.cards[0].ours.lines, std::vector<std::string>{"ours1"});
  EXPECT_EQ(text.cards[0].theirs.lines, std::vector<std::string>{"theirs1"});
  EXPECT_EQ(text.cards[1].ours.lines, std::vector<std::string>{"ours2"});
}

TEST_F(ConflictGlanceTest, TheBodyFollowsTheBlocksUntilTheFileIsResolved) {
  select("f.txt");
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  ASSERT_EQ(app_->conflictBlocks.size(), 2u);
  app_->chooseConflictBlock(app_->conflictBlocks[0], "theirs");
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(conflictBodyView(*app_).title, L::WorkbenchConflictBlocksLeft(1));
  app_->chooseConflictBlock(app_->conflictBlocks[0], "ours");
  host_.Drain();
  ASSERT_TRUE(app_->conflictResolved);
  EXPECT_NE(diffBodyCase(*app_), DiffBodyCase::Conflict);
  EXPECT_TRUE(app_->gitConflict.path.empty());
}

TEST_F(ConflictGlanceTest, ABinaryConflictResolvesByASide) {
  select("b.bin");
  ASSERT_TRUE(app_->conflictBinary("b.bin"));
  app_->requests.ask(conflicts::Resolve{"b.bin", conflicts::ResolveSide::Theirs});
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(repo_.Read("b.bin"), kBinTheirs);
  EXPECT_TRUE(repo_.Git({"ls-files", "-u", "--", "b.bin"}).empty());
  EXPECT_FALSE(app_->conflictBinary("b.bin"));
}

}  // namespace
}  // namespace larkspire::views
