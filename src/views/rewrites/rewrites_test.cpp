// The rewrites screen's rules without Git: kind labels, positions, the
// commit an entry opens, the buttons under the detail and what a missing
// repository or record leaves alone.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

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
  EXPECT_EQ(rewriteShortName("  0123456789abcdef0123  "), "0123456789ab");
  EXPECT_EQ(rewriteShortName("abc"), "abc");
  const struct {
    const char* oldHash;
    const char* newHash;
    const char* want;
  } cases[] = {{"aaa", "bbb", "bbb"}, {"aaa", "", "aaa"}, {"", "bbb", "bbb"}, {"", "", ""}};
  for (const auto& c : cases) {
    model::RangeDiffEntry e;
    e.OldHash = c.oldHash;
    e.NewHash = c.newHash;
    EXPECT_EQ(rewriteEntryCommit(e), c.want) << c.oldHash << "/" << c.newHash;
  }
}

class RewritesAppTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = newTestApp(&host_); }
  void withRecords() {
    model::Rewrite r;
    r.ID = 4;
    r.Kind = "amend";
    app_->rewrites = {r};
    app_->rewriteSelected = 0;
    app_->rewriteDetailID = 4;
    app_->rewriteDiffLoading = false;
    app_->rewriteDetail.Raw = "1:  aaa ! 1:  bbb s\n";
    model::RangeDiffEntry e;
    e.Status = "!";
    e.OldHash = "aaa";
    e.NewHash = "bbb";
    app_->rewriteDetail.Entries = {e};
    app_->rewriteEntrySelected = 0;
  }
  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(RewritesAppTest, ButtonsFollowSelectionLoadingAndContent) {
  withRecords();
  EXPECT_TRUE(app_->rewriteCanCopyRaw());
  EXPECT_TRUE(app_->rewriteCanOpenCommit());
  app_->copyRewriteRaw();
  EXPECT_EQ(host_.copied, (std::vector<std::string>{"1:  aaa ! 1:  bbb s\n"}));
  EXPECT_EQ(app_->toastMsg, L::WorkbenchCopied());

  const struct {
    const char* name;
    std::function<void(App&)> change;
    bool copy, open;
  } cases[] = {
      {"loading", [](App& a) { a.rewriteDiffLoading = true; }, false, false},
      {"no record selected", [](App& a) { a.rewriteSelected = -1; }, false, false},
      {"no detail record", [](App& a) { a.rewriteDetailID = 0; }, false, false},
      {"empty output", [](App& a) { a.rewriteDetail.Raw.clear(); }, false, true},
      {"no entries", [](App& a) { a.rewriteDetail.Entries.clear(); }, true, false},
  };
  for (const auto& c : cases) {
    withRecords();
    c.change(*app_);
    EXPECT_EQ(app_->rewriteCanCopyRaw(), c.copy) << c.name;
    EXPECT_EQ(app_->rewriteCanOpenCommit(), c.open) << c.name;
  }
}

TEST_F(RewritesAppTest, OpeningACommitNeedsANameAndASelectedEntry) {
  withRecords();
  app_->rewritesOpen = true;
  app_->openRewriteCommit("");
  EXPECT_TRUE(app_->rewritesOpen);
  app_->rewriteEntrySelected = -1;
  app_->openSelectedRewriteEntry();
  EXPECT_TRUE(app_->rewritesOpen);
  app_->rewriteEntrySelected = 0;
  app_->openSelectedRewriteEntry();
  EXPECT_FALSE(app_->rewritesOpen);
  EXPECT_EQ(app_->workbenchTab(), 2);
}

TEST_F(RewritesAppTest, NothingRunsWithoutARepository) {
  app_->openRewrites();
  EXPECT_FALSE(app_->rewritesOpen);
  model::Rewrite r;
  r.ID = 1;
  app_->loadRewriteDiff(r);
  app_->deleteRewrite(1);
  EXPECT_TRUE(host_.tasks.empty());
  EXPECT_EQ(app_->rewriteDetailID, 0);
}

}  // namespace
}  // namespace larkspire::views
