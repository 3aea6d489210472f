#pragma once

// A shown main window whose repository rail lists a catalogue of real
// repositories, for the tests that choose one in the rail.

#include <QListView>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service/git.h"
#include "views/framework/fake_services.h"
#include "views/kit/keyed_list_model.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {

class CatalogWindowTest : public RepoWindowTest {
 protected:
  // Shows the window with the real Git service and a catalogue of the
  // repositories at these roots, each named with its root's name, then
  // opens the first.
  void showWithCatalog(const std::vector<std::pair<std::string, std::string>>& named) {
    auto git = service::Git::NewGit(nullptr, nullptr, {});
    RepoWindowSetup setup;
    setup.services.Git = git;
    setup.services.Workspace = git;
    setup.services.Projects = std::make_shared<FakeProjects>();
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(setup)));
    model::ProjectSnapshot snap;
    snap.Version = 1;
    for (const auto& [root, name] : named) snap.Repos.push_back({root, name, "", "main", {}});
    app->ApplyProjectSnapshot(snap);
    ASSERT_NO_FATAL_FAILURE(openShown(named.front().first));
  }

  QListView* railList() { return view->findChild<QListView*>("projectList"); }

  // Clicks the rail's row of the repository at path.
  void clickRailRow(const std::string& path) {
    QListView* list = railList();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->model()->rowCount(); ++i) {
      const QModelIndex index = list->model()->index(i, 0);
      if (index.data(kit::KeyRole).toByteArray() != QByteArray::fromStdString("r:" + path)) {
        continue;
      }
      list->scrollTo(index);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
      pump();
      return;
    }
    FAIL() << "no rail row for " << path;
  }
};

}  // namespace larkspire::views
