// The three-way editor in the whole window: it takes the place of the block
// resolver (the conflicts feature's) and their writes are read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/git_app_fixture.h"
#include "views/test_fakes.h"
#include "views/threeway/conflict_fixture.h"
#include "views/threeway/threeway_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ThreeWayRepoWindowTest : public ThreeWayRepoTestOn<GitAppTest> {};

TEST_F(ThreeWayRepoWindowTest, ItTakesTheBlockResolversPlaceAndItsWritesAreReadBack) {
  mergeConflict(repo(), "f.txt", ThreeBlocks::base(), ThreeBlocks::side("-ours"),
                ThreeBlocks::side("-theirs"));
  open(repo().Root());
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  ASSERT_TRUE(app_->conflictOpen);
  app_->conflictEditorOpen = true;
  app_->openThreeWay("f.txt");
  EXPECT_FALSE(app_->conflictOpen);
  EXPECT_FALSE(app_->conflictEditorOpen);
  host_.Drain();
  ASSERT_EQ(app_->threeWayBlocks.size(), 3u);

  const size_t reads = tasks("git.status");
  run([&] { app_->chooseThreeWayBlock("ours"); });
  EXPECT_EQ(tasks("git.status"), reads + 1) << "the write is read back once";
}

}  // namespace
}  // namespace larkspire::views
