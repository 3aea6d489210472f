#pragma once

// Test-only: the Files tab over the real Git and file services and a real
// repository, with the helpers that seed it, show its tree and find its rows;
// on the feature alone (GitPartTest) or in the whole window (GitAppTest)
// alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "service/files/files.h"
#include "testing/temp_repo.h"
#include "views/files/files_part.h"
#include "views/framework/framework_fixture.h"
#include "views/session/workbench_tab.h"

namespace larkspire::views {

template <class Base>
class FilesRepoOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;
  using Base::svc_;

  // The tab reads and changes the work tree through the window's file
  // service, over the Git service's repositories.
  FilesRepoOn() {
    FrameworkFixture::services(*app_).Files =
        std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
  }

  // docs/readme.md, docs/img/a.png, src/main.cpp, notes.md committed.
  void seed(testing::TempRepo& repo) {
    repo.Write("docs/readme.md", "# Docs\n\n![a](img/a.png)\n");
    repo.Write("docs/img/a.png", std::string("\x89PNG\r\n\x1a\n", 8));
    repo.Write("src/main.cpp", "int main() {\n  return 0;\n}\n");
    repo.Write("notes.md", "notes\n");
    repo.Git({"add", "-A"});
    repo.Commit("seed");
  }
  void openTree(const std::string& path) {
    open(path);
    app_->selectWorkbenchTab(WorkbenchTab::Files);
    app_->reloadFilesRoot();
    host_.Drain();
  }
  std::vector<std::string> rowPaths() const {
    std::vector<std::string> out;
    for (const fileTreeRow& r : app_->filesRows) out.push_back(r.Path);
    return out;
  }
  int rowOf(const std::string& path) const {
    for (size_t i = 0; i < app_->filesRows.size(); ++i) {
      if (app_->filesRows[i].Path == path) return static_cast<int>(i);
    }
    return -1;
  }
  long tasksNamed(const std::string& name) const {
    return std::count(host_.tasks.begin(), host_.tasks.end(), name);
  }
  void select(const std::string& path) {
    const int row = rowOf(path);
    ASSERT_GE(row, 0) << path;
    app_->selectFilesRow(row);
    host_.Drain();
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
