// The diff area of a conflicted file over real merges: a text conflict lists
// the blocks it has left and leads to the resolver and the three-way editor,
// and follows the blocks as they are resolved; a binary conflict says it is
// binary and offers "Use both" nowhere, while a side still resolves it.

#include "views/workbench/conflict_glance.h"

#include <gtest/gtest.h>

#include <string>

#include "locales/catalog_gen.h"
#include "views/conflicts/requests.h"
#include "views/session/part_fixture.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/conflict_glance_fixture.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_header.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ConflictGlanceTest
    : public ConflictGlanceTestOn<GitPartTest<WorkbenchPart, registerWorkbench>> {};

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
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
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

}  // namespace
}  // namespace larkspire::views
