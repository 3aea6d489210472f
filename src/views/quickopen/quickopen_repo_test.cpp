// Quick open on its part alone over real repositories under the window's
// file service: the tracked and untracked files, never ignored ones or Git's
// own; a jump to a file; a list that lands once another repository is shown.

#include <gtest/gtest.h>

#include "views/quickopen/quickopen_fixture.h"
#include "views/quickopen/quickopen_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

using Paths = std::vector<std::string>;

using QuickOpenRepoTest = QuickOpenRepoOn<PartWindow<QuickOpenPart, registerQuickOpen>>;

TEST_F(QuickOpenRepoTest, ListsTrackedAndUntrackedFilesAndJumpsToOne) {
  open(repo_.Root());
  app_->openQuickOpen();
  host_.Drain();
  ASSERT_TRUE(app_->quickErr.empty()) << app_->quickErr;
  EXPECT_EQ(*app_->quickFiles,
            (Paths{".gitignore", "README.md", "notes/new.md", "src/util.ts", "sub/inner.txt"}));

  app_->setQuickQuery("ut");
  ASSERT_EQ(rows().front(), "src/util.ts");
  app_->quickOpenRun(false);
  EXPECT_EQ(app_->filesTarget, (FilesTarget{"src/util.ts", "src/util.ts", true, 0}));

  // Reopened, the file just opened comes first as a recent one.
  app_->openQuickOpen();
  host_.Drain();
  ASSERT_FALSE(app_->quickOpenRows().empty());
  EXPECT_EQ(app_->quickOpenRows().front(), (quickRow{"src/util.ts", true}));
}

TEST_F(QuickOpenRepoTest, AListThatLandsForAnotherRepositoryIsDropped) {
  testing::TempRepo other;
  other.CommitFile("other.txt", "o\n", "o");
  auto shown = svc_.git->Open(base::Context::Background(), other.Root());
  ASSERT_TRUE(shown);
  open(repo_.Root());
  app_->openQuickOpen();  // the list completes only after the switch
  app_->gitRepo = *shown;
  host_.Drain();
  EXPECT_FALSE(app_->quickFiles);
  EXPECT_TRUE(app_->quickOpenRows().empty());

  // Opened again on the shown repository: its own files.
  app_->openQuickOpen();
  host_.Drain();
  ASSERT_TRUE(app_->quickFiles);
  EXPECT_EQ(*app_->quickFiles, (Paths{"other.txt"}));
}

}  // namespace
}  // namespace larkspire::views
