#pragma once

// Test-only: the repository rail's record over a fake catalogue, with the
// snapshots its widget tests apply; on the feature alone
// (ProjectRailOn<PartWindow<ProjectsPart, registerProjects>>) or in the whole
// window (ProjectRailOn<WholeWindow>) alike.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "model/projects.h"
#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"
#include "views/kit/qt_app_fixture.h"

namespace larkspire::views {

template <class Window>
class ProjectRailOn : public QtAppTest {
 protected:
  ProjectRailOn() {
    service::Services s;
    s.Projects = projects_;
    app_ = Window::make(&host_, config::Default(), s);
  }
  // A snapshot of n repositories "/code/repo00000" … at this version.
  model::ProjectSnapshot snapshot(uint64_t version, int n) {
    model::ProjectSnapshot snap;
    snap.Version = version;
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "repo%05d", i);
      snap.Repos.push_back({std::string("/code/") + name, name, "", "main", {}});
    }
    return snap;
  }
  FakeHost host_;
  std::shared_ptr<FakeProjects> projects_ = std::make_shared<FakeProjects>();
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views
