// The rail's widgets over the projects part alone, offscreen: a new
// snapshot of 5,000 entries keeps the list's scroll position and its
// selected row; a name with control characters and invalid UTF-8 is drawn
// on one line.

#include "views/projects/widgets/project_rail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "views/kit/kit.h"
#include "views/projects/projects_part.h"
#include "views/projects/widgets/project_rail_fixture.h"
#include "views/repos/requests.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class ProjectRailTest : public ProjectRailOn<PartWindow<ProjectsPart, registerProjects>> {};

TEST_F(ProjectRailTest, ASnapshotKeepsScrollAndSelection) {
  app_->ApplyProjectSnapshot(snapshot(1, 5000));
  app_->gitRepo = model::Repo{};
  app_->gitRepo->ID = app_->gitRepo->Root = "/code/repo03000";
  ProjectRail rail(*app_);
  rail.resize(220, 700);
  rail.show();
  rail.sync();
  ProjectList* list = rail.list();
  ASSERT_EQ(list->model()->rowCount(), 5000);
  EXPECT_EQ(list->currentIndex().row(), 3000);
  list->verticalScrollBar()->setValue(60000);
  const int scrolled = list->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);

  model::ProjectSnapshot next = snapshot(2, 5000);
  next.Repos[10].Branch = "dev";  // a change above the view
  app_->ApplyProjectSnapshot(next);
  rail.sync();
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(list->currentIndex().row(), 3000);
  EXPECT_EQ(list->model()->index(3000, 0).data(kit::KeyRole).toByteArray(),
            QByteArray("r:/code/repo03000"));
}

// A new order of the same rows waits while the pointer is on the list, so a
// click opens what stood under the pointer; the order shows once it leaves.
// Rows that come or go show at once.
TEST_F(ProjectRailTest, AReorderWaitsWhileThePointerIsOnTheRows) {
  std::vector<std::string> opened;
  app_->requests.handle<repos::Open>([&](const repos::Open& o) { opened.push_back(o.folder); });
  app_->ApplyProjectSnapshot(snapshot(1, 3));
  ProjectRail rail(*app_);
  rail.resize(220, 400);
  rail.show();
  rail.sync();
  ProjectList* list = rail.list();
  const auto keyAt = [&](int row) {
    return list->model()->index(row, 0).data(kit::KeyRole).toByteArray().toStdString();
  };
  ASSERT_EQ(keyAt(0), "r:/code/repo00000");

  list->setAttribute(Qt::WA_UnderMouse, true);  // the pointer rests on the rows
  app_->keepRecent({{"/code/repo00002", "repo00002", "main", {}}});
  app_->ApplyProjectSnapshot(snapshot(2, 3));
  rail.sync();
  ASSERT_EQ(app_->projRows.front().Path, "/code/repo00002") << "the part's order moved";
  EXPECT_EQ(keyAt(0), "r:/code/repo00000") << "the shown order waits";
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(0, 0)).center());
  EXPECT_EQ(opened, (std::vector<std::string>{"/code/repo00000"}));

  // A row that comes shows at once, pointer or not.
  app_->ApplyProjectSnapshot(snapshot(3, 4));
  rail.sync();
  EXPECT_EQ(list->model()->rowCount(), 4);

  list->setAttribute(Qt::WA_UnderMouse, false);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list, &leave);
  EXPECT_EQ(keyAt(0), "r:/code/repo00002");
}

TEST_F(ProjectRailTest, RawNamesStayOnOneLine) {
  model::ProjectSnapshot snap;
  snap.Version = 1;
  snap.Repos.push_back({"/code/x", std::string("bad\nname\xff"), "", "", {}});
  app_->ApplyProjectSnapshot(snap);
  ProjectRail rail(*app_);
  rail.show();
  rail.sync();
  const QString shown = rail.list()->model()->index(0, 0).data(Qt::DisplayRole).toString();
  EXPECT_FALSE(shown.contains('\n'));
  EXPECT_TRUE(shown.startsWith("bad"));
  EXPECT_TRUE(shown.contains("0xFF"));
}

}  // namespace
}  // namespace larkspire::views
