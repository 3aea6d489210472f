#pragma once

// Test-only: a text and a binary file in conflict in a real repository, on
// the workbench alone or in the whole window alike.

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_repo.h"
#include "views/session/workbench_tab.h"

namespace larkspire::views {

// The three sides of a text file and of a binary one.
inline const std::string kBase = "l1\nA\nl3\nl4\nl5\nl6\nl7\nB\nl9\n";
inline const std::string kOurs = "l1\nours1\nl3\nl4\nl5\nl6\nl7\nours2\nl9\n";
inline const std::string kTheirs = "l1\ntheirs1\nl3\nl4\nl5\nl6\nl7\ntheirs2\nl9\n";
inline const std::string kBinBase("base\0", 5), kBinOurs("ours\0", 5), kBinTheirs("theirs\0", 7);

template <class Base>
class ConflictGlanceTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // f.txt (two blocks) and b.bin (binary) changed on both sides, merged.
  void SetUp() override {
    repo_.Write("f.txt", kBase);
    repo_.CommitFile("b.bin", kBinBase, "base");
    repo_.Git({"checkout", "-q", "-b", "topic"});
    repo_.Write("f.txt", kTheirs);
    repo_.CommitFile("b.bin", kBinTheirs, "theirs");
    repo_.Git({"checkout", "-q", "-"});
    repo_.Write("f.txt", kOurs);
    repo_.CommitFile("b.bin", kBinOurs, "ours");
    ASSERT_NE(testing::RunGit(repo_.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
    open(repo_.Root());
  }
  int rowOf(const std::string& path) {
    for (size_t i = 0; i < app_->gitRows.size(); ++i) {
      if (app_->gitRows[i].file() && app_->gitRows[i].Path == path) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no row " << path;
    return -1;
  }
  // Chosen in the change list, which the Changes tab shows.
  void select(const std::string& path) {
    app_->selectWorkbenchTab(WorkbenchTab::Changes);
    app_->selectGitRow(rowOf(path));
    host_.Drain();
  }
  const MenuItem* menuItem(const std::vector<MenuItem>& menu, const std::string& label) {
    for (const MenuItem& m : menu) {
      if (m.label == label) return &m;
    }
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }

  testing::TempRepo repo_;
};

}  // namespace larkspire::views
