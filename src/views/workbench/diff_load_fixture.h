#pragma once

// Test-only: the diff load tests' repository, on the workbench alone or in
// the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

inline std::string numbered(int from, int to, std::string_view changedAt = {}) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    out += std::to_string(i) == changedAt ? "changed" : "line " + std::to_string(i);
    out += '\n';
  }
  return out;
}

template <class Base>
class DiffLoadTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  DiffLoadTestOn() {
    repo_.CommitFile("a.txt", "a\n", "base");
    repo_.CommitFile("b.txt", numbered(1, 30), "base");
    repo_.Write("a.txt", "a  \n");  // a whitespace-only change
    // Two hunks: line 1 and line 30 changed.
    std::string b = numbered(1, 30, "1");
    b.replace(b.rfind("line 30"), 7, "changed");
    repo_.Write("b.txt", b);
    open(repo_.Root());
  }

  // Shows path's unstaged diff and lets the load finish.
  void show(const std::string& path) {
    app_->selectPath(path);
    app_->gitDiffStaged = false;
    app_->loadGitDiff();
    host_.Drain();
  }

  // A done step of the current load.
  void finish(const base::Err& err) { app_->finishGitDiff({}, std::unexpected(err)); }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
