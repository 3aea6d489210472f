#pragma once

// Test-only: changes as the status reads them, shown in the change list, and
// a settings service that counts its writes; for the workbench alone or the
// whole window alike.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/repo.h"
#include "model/status.h"
#include "views/framework/fake_services.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

// A change as the status reads it; the group follows from the flags.
inline model::Change fileChange(std::string path, bool staged, bool unstaged,
                                bool untracked = false, bool conflict = false) {
  model::Change c;
  c.Path = std::move(path);
  c.Staged = staged;
  c.Unstaged = unstaged;
  c.Untracked = untracked;
  c.Conflict = conflict;
  c.StatusLetter = conflict ? "U" : untracked ? "?" : "M";
  return c;
}

// Shows a repository at /r with these changes and builds the rows.
inline void showChanges(WorkbenchPart& part, std::vector<model::Change> changes) {
  SessionPart& s = part.session();
  model::Repo r;
  r.ID = r.Root = "/r";
  r.GitDir = "/r/.git";
  s.gitRepo = r;
  model::Worktree w;
  w.RepoID = "/r";
  w.Changes = std::move(changes);
  s.gitStatus = std::move(w);
  part.syncGitRows();
}

inline int rowOf(const WorkbenchPart& app, std::string_view key) {
  for (size_t i = 0; i < app.gitRows.size(); ++i) {
    if (app.gitRows[i].key() == key) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no row " << key;
  return -1;
}

// Counts the writes that reach the settings service.
class CountingSettings : public FakeSettings {
 public:
  int updates = 0;
  config::Updated Update(const Edit& edit) override {
    ++updates;
    return FakeSettings::Update(edit);
  }
};

}  // namespace larkspire::views
