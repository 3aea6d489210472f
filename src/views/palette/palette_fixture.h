#pragma once

// Test-only: the command palette's helpers over a window with windows of its
// own, on the feature alone (PaletteOn<PartWindow<...>>) or in the whole
// window (PaletteOn<WholeWindow>) alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/repo.h"
#include "model/status.h"
#include "views/framework/fake_host.h"
#include "views/framework/palette.h"

namespace larkspire::views {

inline std::vector<std::string> labels(const std::vector<paletteCommand>& cmds) {
  std::vector<std::string> out;
  for (const auto& c : cmds) out.push_back(c.label);
  return out;
}

inline const paletteCommand* find(const std::vector<paletteCommand>& cmds,
                                  const std::string& label) {
  for (const auto& c : cmds) {
    if (c.label == label) return &c;
  }
  return nullptr;
}

template <class Window>
class PaletteOn : public ::testing::Test {
 protected:
  void SetUp() override { app = Window::make(&host); }
  // A repository shown with a status of the given shape.
  void openRepo(model::Worktree st = {}, bool bare = false) {
    model::Repo repo;
    repo.ID = repo.Root = "/work/repo";
    repo.Name = "repo";
    repo.Bare = bare;
    app->gitRepo = repo;
    st.Bare = bare;
    app->gitStatus = st;
  }
  std::vector<paletteCommand> table() { return app->paletteCommands(); }

  FakeWindowHost host;
  std::unique_ptr<typename Window::Record> app;
};

}  // namespace larkspire::views
