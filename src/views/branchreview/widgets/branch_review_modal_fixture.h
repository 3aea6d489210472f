#pragma once

// Test-only: the branch a review reads, the scripted agent that reviews it
// and a click on the modal's buttons, for the branch review modal's widget
// tests on the feature alone or in the whole window alike.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <memory>
#include <string>

#include "testing/temp_repo.h"
#include "views/branchreview/scripted_branch_review.h"

namespace larkspire::views {

// Writes "first" on main and "add a" on the branch feature, left checked out
// in repo, and returns an agent reviewing feature against main: its reply
// holds markup, and of its two findings the second cites a path outside the
// repository.
inline std::shared_ptr<ScriptedBranchReview> branchUnderReview(testing::TempRepo& repo) {
  repo.CommitFile("README.md", "hello\n", "first");
  const std::string base = repo.Head();
  repo.Git({"checkout", "-q", "-b", "feature"});
  repo.CommitFile("a.go", "package a\n", "add a");
  auto ai = std::make_shared<ScriptedBranchReview>();
  ai->baseOID = base;
  ai->headOID = repo.Head();
  ai->reply = "## Summary\n<b>bold</b> &amp; kept";
  ai->findings = {
      {.Path = "a.go", .Line = 1, .EndLine = 0, .Text = "a.go:1 x", .Verified = true, .Reason = ""},
      {.Path = "../../etc/passwd.txt",
       .Line = 1,
       .EndLine = 0,
       .Text = "y",
       .Verified = false,
       .Reason = "path"}};
  return ai;
}

// Clicks b, which must be shown and enabled, then lets pump run.
template <class Pump>
void clickShown(QAbstractButton* b, Pump&& pump) {
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
  ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
  pump();
}

}  // namespace larkspire::views
