#pragma once

// Test-only: a workspace service for the workspace page's widget tests, and
// their pump, on the feature alone or in the whole window alike.

#include <QApplication>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/workspace.h"
#include "service/api/workspace_api.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

// Answers every code search with the matches it holds.
class FixedWorkspace : public service::WorkspaceAPI {
 public:
  model::WorkspaceCodeSearch code;
  model::WorkspaceActivity activity;
  std::vector<model::WorkspaceRepo> overview;
  base::Result<std::vector<model::WorkspaceRepo>> WorkspaceOverview(const base::Context&,
                                                                    const std::vector<std::string>&,
                                                                    int64_t) override {
    return overview;
  }
  base::Result<model::WorkspaceActivity> WorkspaceActivity(const base::Context&,
                                                           const std::vector<std::string>&,
                                                           std::string_view, int64_t) override {
    return activity;
  }
  base::Result<model::WorkspaceCodeSearch> WorkspaceCodeSearch(
      const base::Context&, const std::vector<std::string>&, std::string_view,
      const model::WorkspaceCodeSearchOptions&) override {
    return code;
  }
  model::BulkSyncOutcome BulkSync(const base::Context&, const std::vector<std::string>&,
                                  std::string_view) override {
    return {};
  }
};

// Runs the host's finished background work and lets the widgets follow with
// sync, three rounds over.
template <class Sync>
void pumpWith(FakeHost& host, Sync&& sync) {
  for (int round = 0; round < 3; ++round) {
    while (host.Drain() > 0) {
    }
    QApplication::processEvents();
    sync();
  }
}

}  // namespace larkspire::views
