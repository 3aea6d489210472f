// The Git hooks dialog in the whole window: every completion landing after a
// repository switch is dropped.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/git_app_fixture.h"
#include "views/hooks/hooks_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class HooksRepoWindowTest : public HooksRepoTestOn<GitAppTest> {};

// Starts each kind of work, switches to another repository before the host is drained, and expects
// no trace of the work. The inputs are chosen to fail, through a missing Git folder or a missing
// script, so a completion that was not dropped could show as an error text.
TEST_F(HooksRepoWindowTest, EveryCompletionIsDroppedForARepositoryNoLongerShown) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "b");
  testing::TempRepo gone;  // its Git folder goes before the load
  gone.CommitFile("c.txt", "c\n", "c");
  const struct {
    const char* name;
    std::function<void(App&)> start;
  } cases[] = {
      {"load",
       [&](App& a) {
         fs::remove_all(gone.Path(".git"));
         a.reloadHooks();
       }},
      {"toggle", [&](App& a) { a.toggleHook(hook("no-such")); }},
      {"install", [&](App& a) { a.installHookSample("no-such.sample"); }},
      {"read", [&](App& a) { a.openHookEditor(hook("no-such")); }},
      {"save",
       [&](App& a) {
         // Sets the editor's state by hand, since there is no "no-such" script that could be
         // opened first.
         a.hookEditorOpen = true;
         a.hookEditorName = "no-such";
         a.hookEditorText = "x";
         a.saveHookEditor();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(std::string(c.name) == "load" ? gone.Root() : repo_.Root());
    app_->openHooks();
    host_.Drain();
    // Clears what opening may have left, so an error seen at the end comes from the work started
    // next or from the switch.
    app_->clearError();
    c.start(*app_);
    app_->openRepo(other.Root());
    host_.Drain();
    EXPECT_EQ(app_->errorMsg(), "");
    EXPECT_FALSE(app_->hooksBusy);
    EXPECT_FALSE(app_->hookEditorBusy);
    EXPECT_FALSE(app_->hookEditorOpen);
  }
}

}  // namespace
}  // namespace larkspire::views
