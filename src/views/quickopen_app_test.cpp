// Quick open in the whole window: Ctrl+Enter opens the chosen file through
// the editors feature, with the system default and in a repository opened
// at a subfolder, whose quick-open paths are from the top-level folder while
// its tree starts at the subfolder.

#include <gtest/gtest.h>

#include "views/quickopen/quickopen_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

using Paths = std::vector<std::string>;

using QuickOpenApp = QuickOpenOn<WholeWindow>;

TEST(QuickOpenRun, CtrlEnterWithTheSystemDefaultOpensTheAbsolutePath) {
  QuickOpenApp t;
  t.setFiles({"docs/x.md"});
  App& a = *t.app;
  a.gitRepo->Root = "/r/docs";  // opened at a subfolder: paths are from the top
  a.gitExternalEditor = "system";
  a.openQuickOpen();
  t.host.Drain();
  a.quickOpenRun(true);
  EXPECT_EQ(t.host.openedPaths, Paths{"/r/docs/x.md"});
  EXPECT_FALSE(a.quickOpen);
}

using QuickOpenRepoTest = QuickOpenRepoOn<WholeWindow>;

TEST_F(QuickOpenRepoTest, ARepositoryOpenedAtASubfolder) {
  auto opened = svc_.git->Open(base::Context::Background(), repo_.Path("sub"));
  ASSERT_TRUE(opened) << opened.error().what();
  ASSERT_NE(opened->Root, opened->GitRoot);
  app_->gitRepo = *opened;
  app_->openQuickOpen();
  host_.Drain();
  ASSERT_TRUE(app_->quickErr.empty()) << app_->quickErr;
  // Paths from the top-level folder, files outside the subfolder included.
  EXPECT_EQ(app_->quickFiles->size(), 5u);

  app_->setQuickQuery("inner");
  app_->quickOpenRun(false);
  EXPECT_EQ(app_->filesTarget, (FilesTarget{"sub/inner.txt", "inner.txt", true, 0}));

  app_->openQuickOpen();
  host_.Drain();
  app_->setQuickQuery("readme");
  app_->quickOpenRun(false);
  EXPECT_EQ(app_->filesTarget, (FilesTarget{"README.md", "", false, 0}));  // preview only

  // Ctrl+Enter joins the path to the top-level folder.
  app_->gitExternalEditor = "system";
  app_->openQuickOpen();
  host_.Drain();
  app_->setQuickQuery("util");
  app_->quickOpenRun(true);
  EXPECT_EQ(host_.openedPaths, Paths{opened->GitRoot + "/src/util.ts"});
}

}  // namespace
}  // namespace larkspire::views
