// The rewrites screen in the whole window: an entry opens its commit in the
// history feature.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/git_app_fixture.h"
#include "views/rewrites/rewrites_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RewritesWindowTest : public RewritesOn<AppTest> {};

TEST_F(RewritesWindowTest, OpeningACommitNeedsANameAndASelectedEntry) {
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
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::History);
}

}  // namespace
}  // namespace larkspire::views
