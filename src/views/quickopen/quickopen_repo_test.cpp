// Quick open over real repositories under the window's file service: the
// tracked and untracked files, never ignored ones or Git's own; a jump to a
// file; a list that lands once another repository is shown; a repository
// opened at a subfolder, whose quick-open paths are from the top-level
// folder while its tree starts at the subfolder.

#include <gtest/gtest.h>

#include "logging/slog.h"
#include "service/files/files.h"
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

using Paths = std::vector<std::string>;

class QuickOpenRepoTest : public GitAppTest {
 protected:
  QuickOpenRepoTest() {
    repo_.Write(".gitignore", "*.log\n");
    repo_.Write("src/util.ts", "export {}\n");
    repo_.Write("sub/inner.txt", "inner\n");
    repo_.CommitFile("README.md", "# Top\n", "base");
    repo_.Write("notes/new.md", "untracked\n");
    repo_.Write("build.log", "ignored\n");
    service::Services services;
    services.Git = svc_.git;
    services.Files = std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    app_ = newTestApp(&host_, config::Default(), services);
    host_.Drain();
  }

  Paths rows() {
    Paths out;
    for (const quickRow& r : app_->quickOpenRows()) out.push_back(r.Path);
    return out;
  }

  testing::TempRepo repo_;
};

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
