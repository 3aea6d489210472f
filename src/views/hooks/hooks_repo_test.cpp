// The hooks dialog over the real Git service: the list and samples of the
// hooks folder, disabling and enabling a hook (its mode bits), installing a
// sample, the editor's read and save (the mode kept, the banner for a link
// or a script that is not UTF-8), and each completion dropped for a
// repository no longer shown, while a save's busy state always ends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/hooks/hooks_part.h"
#include "views/hooks/hooks_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class HooksRepoTest : public HooksRepoTestOn<GitPartTest<HooksPart, registerHooks>> {};

TEST_F(HooksRepoTest, ListToggleAndInstallASample) {
  ASSERT_EQ(app_->gitHooks.size(), 1u);
  EXPECT_EQ(app_->gitHooks[0].Name, "pre-commit");
  EXPECT_TRUE(app_->gitHooks[0].Enabled);
  EXPECT_EQ(app_->gitHookSamples,
            (std::vector<std::string>{"commit-msg.sample", "pre-push.sample"}));

  app_->toggleHook(hook("pre-commit"));
  EXPECT_TRUE(app_->hooksBusy);
  app_->installHookSample("pre-push.sample");  // busy: refused
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchHookDisabled("pre-commit"));
  EXPECT_EQ(mode("pre-commit"), 0644u);
  EXPECT_FALSE(hook("pre-commit").Enabled);
  app_->toggleHook(hook("pre-commit"));
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchHookEnabled("pre-commit"));
  EXPECT_EQ(mode("pre-commit"), 0755u);

  app_->installHookSample("commit-msg.sample");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchHookInstalled("commit-msg"));
  EXPECT_EQ(mode("commit-msg"), 0711u);
  EXPECT_TRUE(hook("commit-msg").Enabled);

  // over an existing hook: refused in the banner
  write("pre-push", "#!/bin/sh\n", 0755);
  app_->installHookSample("pre-push.sample");
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
}

TEST_F(HooksRepoTest, EditAndSaveKeepsTheModeAndTheLineEnds) {
  ::chmod((hooks_ + "/pre-commit").c_str(), 0750);
  app_->openHookEditor(hook("pre-commit"));
  host_.Drain();
  ASSERT_TRUE(app_->hookEditorOpen);
  EXPECT_FALSE(app_->hooksOpen);
  EXPECT_EQ(app_->hookEditorText, "#!/bin/sh\r\nexit 0\r\n");
  app_->setHookEditorShown("#!/bin/sh\necho hi\nexit 0\n");
  app_->saveHookEditor();
  EXPECT_TRUE(app_->hookEditorBusy);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchHookSaved("pre-commit"));
  EXPECT_FALSE(app_->hookEditorOpen);
  EXPECT_TRUE(app_->hooksOpen);
  EXPECT_EQ(repo_.Read(".git/hooks/pre-commit"), "#!/bin/sh\r\necho hi\r\nexit 0\r\n");
  EXPECT_EQ(mode("pre-commit"), 0750u);

  // cancel brings the list back and leaves the script alone
  app_->openHookEditor(hook("pre-commit"));
  host_.Drain();
  app_->setHookEditorShown("thrown away\n");
  app_->cancelHookEditor();
  host_.Drain();
  EXPECT_TRUE(app_->hooksOpen);
  EXPECT_EQ(app_->hookEditorText, "");
  EXPECT_EQ(repo_.Read(".git/hooks/pre-commit"), "#!/bin/sh\r\necho hi\r\nexit 0\r\n");
}

TEST_F(HooksRepoTest, ALinkOrAScriptThatIsNotUTF8ShowsItsCodesText) {
  write("target.sh", "#!/bin/sh\n", 0755);
  fs::create_symlink(hooks_ + "/target.sh", hooks_ + "/post-merge");
  write("post-commit", "# caf\xe9\n", 0755);
  app_->reloadHooks();
  host_.Drain();
  for (const char* name : {"post-merge", "post-commit"}) {
    SCOPED_TRACE(name);
    app_->clearError();
    app_->openHookEditor(hook(name));
    host_.Drain();
    EXPECT_EQ(app_->errorMsg(), L::ErrorsGitHookScript());
    EXPECT_FALSE(app_->hookEditorOpen);
    EXPECT_TRUE(app_->hooksOpen);
  }
}

TEST_F(HooksRepoTest, AReadForAClosedDialogOpensNoEditor) {
  app_->openHookEditor(hook("pre-commit"));
  app_->closeHooks();
  host_.Drain();
  EXPECT_FALSE(app_->hookEditorOpen);
  EXPECT_FALSE(app_->hooksBusy);
}

}  // namespace
}  // namespace larkspire::views
