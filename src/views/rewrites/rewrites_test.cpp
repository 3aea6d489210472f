// The rewrites screen's rules without Git: kind labels, positions, the
// commit an entry opens, the buttons under the detail and what a missing
// repository or record leaves alone.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/rewrites/rewrites_fixture.h"
#include "views/rewrites/rewrites_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<RewritesPart>;

namespace L = locales;

// Matching is exact: "Amend" with a capital is an unknown kind and comes back unchanged, as does
// the empty string.
TEST(RewriteKindLabel, KnownKindsAreTranslatedOthersShownRaw) {
  const std::pair<std::string, std::string> cases[] = {
      {"amend", L::WorkbenchRewriteKindAmend()},
      {"split", L::WorkbenchRewriteKindSplit()},
      {"rebase", L::WorkbenchRewriteKindRebase()},
      {"reword", L::WorkbenchRewriteKindReword()},
      {"squash", L::WorkbenchRewriteKindSquash()},
      {"fixup", "fixup"},
      {"Amend", "Amend"},
      {"", ""},
  };
  for (const auto& [kind, want] : cases) EXPECT_EQ(rewriteKindLabel(kind), want) << kind;
}

TEST(RewriteRows, PositionsNamesAndTheCommitAnEntryOpens) {
  EXPECT_EQ(rewritePosition(0), "-");
  EXPECT_EQ(rewritePosition(7), "7");
  // The spaces go first, then the cut: cutting first would keep two of them and leave only the ten
  // characters "0123456789".
  EXPECT_EQ(rewriteShortName("  0123456789abcdef0123  "), "0123456789ab");
  EXPECT_EQ(rewriteShortName("abc"), "abc");
  const struct {
    const char* oldHash;
    const char* newHash;
    // The new name wins whenever it is there, and two empty names give an empty result.
    const char* want;
  } cases[] = {{"aaa", "bbb", "bbb"}, {"aaa", "", "aaa"}, {"", "bbb", "bbb"}, {"", "", ""}};
  for (const auto& c : cases) {
    model::RangeDiffEntry e;
    e.OldHash = c.oldHash;
    e.NewHash = c.newHash;
    EXPECT_EQ(rewriteEntryCommit(e), c.want) << c.oldHash << "/" << c.newHash;
  }
}

class RewritesAppTest : public RewritesOn<PartTest<RewritesPart, registerRewrites>> {};

// Starts from a state where both buttons are on, then changes one field per case to show which
// button depends on it.
TEST_F(RewritesAppTest, ButtonsFollowSelectionLoadingAndContent) {
  withRecords();
  EXPECT_TRUE(app_->rewriteCanCopyRaw());
  EXPECT_TRUE(app_->rewriteCanOpenCommit());
  app_->copyRewriteRaw();
  // The raw text is copied as it is, with its final newline, and exactly once.
  EXPECT_EQ(host_.copied, (std::vector<std::string>{"1:  aaa ! 1:  bbb s\n"}));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCopied());

  const struct {
    const char* name;
    std::function<void(Record&)> change;
    bool copy, open;
  } cases[] = {
      {"loading", [](Record& a) { a.rewriteDiffLoading = true; }, false, false},
      {"no record selected", [](Record& a) { a.rewriteSelected = -1; }, false, false},
      {"no detail record", [](Record& a) { a.rewriteDetailID = 0; }, false, false},
      {"empty output", [](Record& a) { a.rewriteDetail.Raw.clear(); }, false, true},
      {"no entries", [](Record& a) { a.rewriteDetail.Entries.clear(); }, true, false},
  };
  for (const auto& c : cases) {
    // Each case changes the shared part, so the full state is set again first; otherwise one
    // case's change would leak into the next.
    withRecords();
    c.change(*app_);
    EXPECT_EQ(app_->rewriteCanCopyRaw(), c.copy) << c.name;
    EXPECT_EQ(app_->rewriteCanOpenCommit(), c.open) << c.name;
  }
}

// The IDs are 1 because 0 would be turned away by a check of its own; here the missing repository
// has to be what stops the calls.
TEST_F(RewritesAppTest, NothingRunsWithoutARepository) {
  app_->openRewrites();
  EXPECT_FALSE(app_->rewritesOpen);
  model::Rewrite r;
  r.ID = 1;
  app_->loadRewriteDiff(r);
  app_->deleteRewrite(1);
  EXPECT_TRUE(host_.tasks.empty());
  // Still 0, so the load returned before it wrote any field.
  EXPECT_EQ(app_->rewriteDetailID, 0);
}

}  // namespace
}  // namespace larkspire::views
