#pragma once

// Test-only: the staging diff tests' repository, on the workbench alone or in
// the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class StageDiffTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // Shows path's diff on one side and lets the load finish.
  void show(const std::string& path, bool staged, bool split = false) {
    app_->selectPath(path);
    app_->gitDiffStaged = staged;
    app_->gitDiffSplit = split;
    app_->loadGitDiff();
    host_.Drain();
    ASSERT_FALSE(app_->gitDiff.Hunks.empty()) << path;
  }

  // The row of the layout shown holding the changed line text of kind; the
  // split layout looks in the cell of that kind.
  int rowOf(char kind, std::string_view text) {
    if (app_->gitDiffSplit) {
      const auto rows = buildSplitRows(nullptr, app_->gitDiff);
      for (size_t i = 0; i < rows.size(); ++i) {
        const model::DiffLine& l = kind == '-' ? rows[i].Left : rows[i].Right;
        if (!rows[i].header() && l.Kind == kind && l.Text == text) return static_cast<int>(i);
      }
    } else {
      for (size_t i = 0; i < app_->gitDiffRows().size(); ++i) {
        const diffRowRef& r = app_->gitDiffRows()[i];
        if (!r.header() && r.Kind == kind && diffRowLine(app_->gitDiff, r).Text == text)
          return static_cast<int>(i);
      }
    }
    ADD_FAILURE() << "no row " << kind << text;
    return -1;
  }

  int headerRow(int hunk) {
    for (size_t i = 0; i < app_->gitDiffRows().size(); ++i) {
      if (app_->gitDiffRows()[i].header() && app_->gitDiffRows()[i].Index == hunk) {
        return static_cast<int>(i);
      }
    }
    ADD_FAILURE() << "no header of hunk " << hunk;
    return -1;
  }

  std::string index(const std::string& path) {
    return repo_.Git({"cat-file", "blob", ":0:" + path});
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
