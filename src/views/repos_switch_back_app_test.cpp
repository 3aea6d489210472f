// In the whole window, leaving a repository for another and coming back
// shows each tab whole, over real repositories and the real Git and file
// services: the previewed file as it reads, the branch and stash lists with
// their counts, and the commit marked for comparison, which the other
// repository never sees.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "service/files/files.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/test_fakes.h"
#include "views/workbench/changes_pane.h"

namespace larkspire::views {
namespace {

class SwitchBackTest : public ::testing::Test {
 protected:
  SwitchBackTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    svc_.git->SetOnRepoChange({});
    a_.CommitFile("Makefile", "all:\n\tcc -o app main.c\n", "build");
    a_.Git({"branch", "feature"});
    a_.Write("Makefile", "all:\n\tcc -O2 -o app main.c\n");
    a_.Git({"stash"});
    b_.CommitFile("b.txt", "b\n", "base");
  }

  void newWindow() {
    service::Services services;
    services.Git = svc_.git;
    services.Files = std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    app_ = newTestApp(&host_, config::Default(), services);
    host_.Drain();
  }
  void open(const std::string& path) {
    app_->openRepo(path);
    while (host_.Drain() > 0) {
    }
  }
  queueTabView tab(WorkbenchTab t) const { return queueTabs(*app_)[static_cast<int>(t)]; }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<App> app_;
  testing::TempRepo a_, b_;
};

TEST_F(SwitchBackTest, EachTabComesBackWhole) {
  std::string head;
  const struct {
    const char* name;
    std::function<void()> leave;  // done in a before b is shown
    std::function<void()> other;  // checked while b is shown
    std::function<void()> back;   // checked once a is shown again
  } cases[] = {
      {"Files: the previewed file",
       [&] {
         app_->showWorkbenchTab(WorkbenchTab::Files);
         while (host_.Drain() > 0) {
         }
         app_->selectFilesPath("Makefile", 0);
         while (host_.Drain() > 0) {
         }
         ASSERT_EQ(app_->filesPreviewBody(), 7);
       },
       {},
       [&] {
         EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::Files);
         EXPECT_EQ(app_->filesSelectedPath, "Makefile");
         EXPECT_EQ(app_->filesPreviewBody(), 7) << "7 lines; 9 says \"Empty file.\"";
         ASSERT_EQ(app_->filesPreview.Lines.size(), 2u);
         EXPECT_EQ(app_->filesPreview.Lines[1], "\tcc -o app main.c");
       }},
      {"Branches: the list and its count",
       [&] {
         app_->showWorkbenchTab(WorkbenchTab::Branches);
         while (host_.Drain() > 0) {
         }
         ASSERT_TRUE(tab(WorkbenchTab::Branches).showCount);
       },
       {},
       [&] {
         EXPECT_TRUE(tab(WorkbenchTab::Branches).showCount);
         EXPECT_EQ(tab(WorkbenchTab::Branches).count, 2);
       }},
      {"Stashes: the list and its count",
       [&] { ASSERT_TRUE(tab(WorkbenchTab::Stashes).showCount); },
       {},
       [&] {
         EXPECT_TRUE(tab(WorkbenchTab::Stashes).showCount);
         EXPECT_EQ(tab(WorkbenchTab::Stashes).count, 1);
       }},
      {"History: the compare mark",
       [&] {
         head = a_.Head();
         app_->markCompareBase(head, "");
       },
       [&] { EXPECT_EQ(app_->gitCompareBase, "") << "a revision of a, not of b"; },
       [&] {
         EXPECT_EQ(app_->gitCompareBase, head);
         EXPECT_EQ(app_->gitCompareBaseShort, head.substr(0, 7));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    newWindow();
    open(a_.Root());
    ASSERT_TRUE(app_->repoReady());
    c.leave();
    open(b_.Root());
    ASSERT_TRUE(app_->repoReady());
    if (c.other) c.other();
    open(a_.Root());
    ASSERT_TRUE(app_->repoReady());
    c.back();
  }
}

}  // namespace
}  // namespace larkspire::views
