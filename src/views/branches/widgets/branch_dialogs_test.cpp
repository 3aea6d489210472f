// The merge preview offscreen over the branches part and a real repository:
// the list of conflicting files grows to its rows up to a maximum, then
// scrolls, and every file it names can be reached.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_repo.h"
#include "views/branches/branches_part.h"
#include "views/branches/widgets/branches_pane.h"
#include "views/framework/dialogs.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class MergePreviewTest
    : public DialogWindowOn<GitPartTest<BranchesPart, registerBranches, QtAppTest>> {
 protected:
  // main and "clash" both change every file of paths.
  static void clashOver(const testing::TempRepo& r, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) r.Write(p, "base\n");
    r.Git({"add", "-A"});
    r.Git({"commit", "-q", "-m", "base"});
    r.Git({"switch", "-q", "-c", "clash"});
    for (const std::string& p : paths) r.Write(p, "theirs\n");
    r.Git({"commit", "-q", "-am", "theirs"});
    r.Git({"switch", "-q", "main"});
    for (const std::string& p : paths) r.Write(p, "ours\n");
    r.Git({"commit", "-q", "-am", "ours"});
  }

  void registerDialogs(DialogStack& dialogs) override { registerBranchDialogs(dialogs, *app_); }
};

TEST_F(MergePreviewTest, EveryConflictingFileCanBeReached) {
  struct Case {
    const char* what;
    int files;
    std::string longName;  // one path wider than the dialog, when given
  };
  const Case cases[] = {
      {"four files", 4, ""},
      {"four files, one wider than the dialog", 4,
       "src/views/branches/widgets/" + std::string(90, 'w') + ".cpp"},
      {"more than fit", 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempRepo clash;
    std::vector<std::string> paths;
    for (int i = 0; i < c.files; ++i) paths.push_back("file" + std::to_string(i) + ".txt");
    if (!c.longName.empty()) paths.back() = c.longName;
    clashOver(clash, paths);
    ASSERT_NO_FATAL_FAILURE(openRepoWindow(clash.Root()));
    FrameworkFixture::settings(*app_).Motion = "off";
    app_->previewMerge("clash");
    pump();
    ASSERT_EQ(app_->mergePreview.Conflicts.size(), paths.size());
    QWidget* panel = view->dialogs().panel(kMergePreviewDialog);
    ASSERT_TRUE(panel && panel->isVisible());
    auto* area = panel->findChild<QScrollArea*>("mergePreviewPaths");
    ASSERT_TRUE(area && area->isVisible());
    std::vector<QLabel*> rows;
    for (QLabel* l : area->widget()->findChildren<QLabel*>()) {
      if (l->isVisible()) rows.push_back(l);
    }
    ASSERT_EQ(rows.size(), paths.size());
    // The list lies whole inside the panel.
    EXPECT_LE(area->mapTo(panel, QPoint(0, area->height())).y(), panel->height());

    const QRect seen = area->viewport()->rect();
    QScrollBar* bar = area->verticalScrollBar();
    if (c.files == 4) {
      // All rows show at once, none under the sideways scroll bar.
      EXPECT_EQ(bar->maximum(), 0);
      for (QLabel* row : rows) {
        const QRect at(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
        EXPECT_GE(at.top(), seen.top());
        EXPECT_LE(at.bottom(), seen.bottom()) << row->text().toStdString();
      }
    } else {
      // Capped, the list scrolls to its last row.
      EXPECT_LT(area->height(), rows.size() * rows.front()->height());
      bar->setValue(bar->maximum());
      QLabel* last = rows.back();
      const QRect at(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
      EXPECT_LE(at.bottom(), seen.bottom());
      EXPECT_GE(at.top(), seen.top());
    }
    app_->cancelMergePreview();
    pump();
    view.reset();
  }
}

}  // namespace
}  // namespace larkspire::views
