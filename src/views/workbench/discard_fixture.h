#pragma once

// Test-only: discarding over a real repository, on the workbench alone or in
// the whole window alike; the undo (undo()) is the recovery feature's, so
// only tests in the whole window call it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/diff_rows.h"
#include "views/recovery/recovery_part.h"
#include "views/recovery/requests.h"
#include "views/workbench/commit_bar.h"

namespace larkspire::views {

template <class Base>
class DiscardTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  void SetUp() override { repo_.Git({"config", "core.fileMode", "true"}); }

  // Accepts the open confirmation and runs what it started.
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    app_->confirmAccept();
    host_.Drain();
  }

  // The commit bar's undo, run to its end.
  void undo() {
    ASSERT_TRUE(commitBar(*app_, base::Time::Now()).recovery) << "no undo notice";
    const model::Snapshot snapshot = app_->gitLastSnapshot();
    ASSERT_TRUE(app_->requests.ask(recovery::RestoreLastSnapshot{}));
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    // named as the recovery list names it, never by its stored message
    EXPECT_EQ(app_->toastMsg(), locales::WorkbenchRestored(recoverySnapshotLabel(snapshot)));
    EXPECT_EQ(app_->toastMsg().find("larkspire:"), std::string::npos) << app_->toastMsg();
    EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
    EXPECT_FALSE(commitBar(*app_, base::Time::Now()).recovery);
  }

  void show(const std::string& path, bool split = false) {
    app_->selectPath(path);
    app_->gitDiffStaged = false;
    app_->gitDiffSplit = split;
    app_->loadGitDiff();
    host_.Drain();
    ASSERT_FALSE(app_->gitDiff.Hunks.empty()) << path;
  }

  // The row of the layout shown holding a changed line; the split layout
  // looks in the cell of that kind. 'H' with a hunk number names a header.
  int rowOf(char kind, std::string_view text) {
    if (app_->gitDiffSplit) {
      const auto rows = buildSplitRows(nullptr, app_->gitDiff);
      for (size_t i = 0; i < rows.size(); ++i) {
        if (kind == 'H') {
          if (rows[i].header() && std::to_string(rows[i].Index) == text) return static_cast<int>(i);
          continue;
        }
        const model::DiffLine& l = kind == '-' ? rows[i].Left : rows[i].Right;
        if (!rows[i].header() && l.Kind == kind && l.Text == text) return static_cast<int>(i);
      }
    } else {
      for (size_t i = 0; i < app_->gitDiffRows().size(); ++i) {
        const diffRowRef& r = app_->gitDiffRows()[i];
        if (kind == 'H') {
          if (r.header() && std::to_string(r.Index) == text) return static_cast<int>(i);
          continue;
        }
        if (!r.header() && r.Kind == kind && diffRowLine(app_->gitDiff, r).Text == text)
          return static_cast<int>(i);
      }
    }
    ADD_FAILURE() << "no row " << kind << text;
    return -1;
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
