// The "Sync result" dialog over the workspace part, offscreen: what a row
// shows of a result's message.

#include <gtest/gtest.h>

#include <QApplication>

#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"
#include "views/workspace/widgets/workspace_page.h"
#include "views/workspace/workspace_part.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::views {
namespace {

class WorkspaceResultModalTest
    : public DialogWindowOn<GitPartTest<WorkspacePart, registerWorkspace, QtAppTest>> {
 protected:
  void registerDialogs(DialogStack& dialogs) override { registerWorkspaceModals(dialogs, *app_); }

  // The full text of the message line of the row of path; empty without one.
  QString messageOf(const std::string& path) {
    auto* row = view->findChild<QWidget*>(QString::fromStdString("workspaceBulkRow:" + path));
    if (!row) return {};
    auto* msg = row->findChild<ElidedLabel*>("workspaceBulkMessage");
    return msg ? msg->fullText() : QString();
  }

  testing::TempRepo repo;
};

// A skip names every entry in the way: the row shows all of them on its one
// line, a line break in a name marked in place; a failure's row shows the
// first line of Git's message.
TEST_F(WorkspaceResultModalTest, SkipRowShowsEveryNameMarked) {
  openRepoWindow(repo.Root());
  const std::string longName = "cache/" + std::string(250, 'n');
  model::BulkSyncReport rep{.Op = "pull", .Total = 2, .Skipped = 1, .Failed = 1};
  rep.Results = {
      {.Path = "/w/s",
       .Name = "s",
       .Skipped = true,
       .Reason = "dirty",
       .Message =
           "pull would overwrite untracked files: cache/a\nb.bin, " + longName + ", cache/z.bin"},
      {.Path = "/w/f", .Name = "f", .Message = "fatal: first\nsecond", .Error = "git"},
  };
  app_->bulkSyncReport = rep;
  app_->bulkSyncOpen = true;
  pump();
  EXPECT_EQ(messageOf("/w/s"),
            QString::fromStdString("pull would overwrite untracked files: cache/a⟨U+000A⟩b.bin, " +
                                   longName + ", cache/z.bin"));
  EXPECT_EQ(messageOf("/w/f"), "fatal: first");
}

}  // namespace
}  // namespace larkspire::views
