#pragma once

// Test-only: the split composer over a real repository, on the feature alone
// or in the whole window alike.

#include <gtest/gtest.h>

#include "testing/temp_repo.h"

namespace larkspire::views {

// Three changes far apart, so that the commit's diff has three hunks.
inline std::string lines(const std::string& mark) {
  std::string s;
  for (int i = 1; i <= 40; ++i) {
    std::string line = "line " + std::to_string(i);
    if ((i == 2 || i == 20 || i == 38) && !mark.empty()) line += " " + mark;
    s += line + "\n";
  }
  return s;
}

template <class Base>
class SplitRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  // base: a.txt of 40 lines; target: three changed lines of a.txt and a
  // binary file (the commit that is split).
  void twoCommits() {
    base_ = repo_.CommitFile("a.txt", lines(""), "base");
    repo_.Write("a.txt", lines("changed"));
    repo_.Write("pic.bin", std::string("\x00\x01\x02 binary\n", 12));
    repo_.Git({"add", "-A"});
    target_ = repo_.Commit("Target subject\n\nTarget body");
  }
  void refresh() {
    app_->refreshGit();
    host_.Drain();
  }
  // Rows: 0 a.txt header, 1-3 its hunks, 4 pic.bin whole.
  void tickAndName() {
    ASSERT_EQ(app_->splitRows.size(), 5u);
    ASSERT_EQ(app_->splitRows[4].Kind, 2);
    app_->splitToggle(1, 0);
    app_->splitToggle(4, 1);
    app_->splitMessageDraft = {"First part", "Second part"};
    ASSERT_TRUE(app_->splitCanRun());
  }
  std::string subjects(const std::string& range) {
    return repo_.Git({"log", "--format=%s", "--reverse", range});
  }
  std::vector<std::string> backups() {
    const std::string out = repo_.Git(
        {"for-each-ref", "--format=%(refname) %(objectname)", "refs/larkspire/pre-split/"});
    std::vector<std::string> refs;
    size_t at = 0;
    while (at < out.size()) {
      const size_t nl = out.find('\n', at);
      refs.push_back(out.substr(at, nl - at));
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    return refs;
  }

  testing::TempRepo repo_;
  std::string base_, target_;
};

}  // namespace larkspire::views
