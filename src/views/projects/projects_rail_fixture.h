#pragma once

// Test-only: the repository rail over a fake catalogue and a fake clock, with
// the helpers that make its entries and read its menus; on the feature alone
// (RailAppOn<PartWindow<ProjectsPart, registerProjects>>) or in the whole
// window (RailAppOn<WholeWindow>) alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/time.h"
#include "model/projects.h"
#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"
#include "views/framework/menu.h"
#include "views/projects/projects_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

template <class Window>
class RailAppOn : public ::testing::Test {
 protected:
  // A catalogue entry at path, named after its last element unless named.
  static model::ProjectRepo entry(std::string path, std::string name = "") {
    if (name.empty()) name = path.substr(path.rfind('/') + 1);
    return {std::move(path), std::move(name), "", "", {}};
  }

  // A menu's labels, a separator as "-".
  static std::vector<std::string> labels(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label.empty() ? "-" : i.label);
    return out;
  }

  // The item of a menu with this label.
  static const MenuItem& item(const std::vector<MenuItem>& items, const std::string& label) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const MenuItem& i) { return i.label == label; });
    EXPECT_NE(it, items.end()) << label;
    return *it;
  }

  void SetUp() override {
    service::Services s;
    s.Projects = projects;
    app = Window::make(&host, config::Default(), s);
    app->projNow = [this] { return now; };
  }
  FakeHost host;
  std::shared_ptr<FakeProjects> projects = std::make_shared<FakeProjects>();
  std::unique_ptr<typename Window::Record> app;
  base::Time now = base::Time::FromUnix(1'000'000, 0);
};

}  // namespace larkspire::views
