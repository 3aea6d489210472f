// The composer over real Git: HEAD split into two commits and the
// remainder; a rebase stopped at "edit" split and then continued; a hook
// that rejects a commit, rolled back with the error lines; loads that land
// after the dialog was closed or the repository switched.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/split/requests.h"
#include "views/split/split_part.h"
#include "views/split/split_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Joins the repository helpers to a window that carries the split part, so a test drives app_ and
// then checks the result with Git itself.
class SplitRepoTest : public SplitRepoTestOn<GitPartTest<SplitPart, registerSplit>> {};

TEST_F(SplitRepoTest, SplitsHeadIntoTwoCommitsAndTheRemainder) {
  twoCommits();
  open(repo_.Root());
  std::string upper = target_;
  // The cast to unsigned char is required: toupper is undefined for a negative char. The
  // upper-case hash shows that eligibility ignores letter case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(canSplitCommit(*app_, upper));
  // The caller's subject stands in for the commit's until its details load.
  app_->requests.ask(split::SplitCommit{upper, "Known subject"});
  // The request only starts the load. Its result lands in Drain(), so the loading state has to be
  // checked before that.
  EXPECT_TRUE(app_->splitLoading);
  EXPECT_EQ(app_->splitSubject, "Known subject");
  host_.Drain();
  ASSERT_TRUE(app_->splitOpen);
  EXPECT_FALSE(app_->splitLoading);
  EXPECT_FALSE(app_->splitEditStop);
  ASSERT_TRUE(app_->splitError.empty()) << app_->splitError;
  EXPECT_TRUE(app_->splitBlocked.empty()) << app_->splitBlocked;
  EXPECT_EQ(app_->splitSubject, "Target subject");
  EXPECT_EQ(app_->splitRows[4].Reason, L::WorkbenchSplitCommitWholeBinary());
  tickAndName();
  // The tree hash is kept from before the run. Finding the same hash afterwards proves that the
  // split changed the history and not the content.
  const std::string tree = repo_.Git({"rev-parse", "HEAD^{tree}"});

  app_->runSplitCommit();
  // The busy flag is set before runSplitCommit returns, which keeps a second run from starting.
  EXPECT_TRUE(app_->splitBusy);
  EXPECT_FALSE(app_->splitCanRun());
  host_.Drain();
  EXPECT_FALSE(app_->splitBusy);
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->splitOpen);
  // Three commits: the two named ones and the remainder, which comes last and keeps the original
  // message.
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSplitCommitDone("3"));
  EXPECT_EQ(subjects(base_ + "..HEAD"), "First part\nSecond part\nTarget subject\n");
  EXPECT_EQ(repo_.Git({"log", "-1", "--format=%B"}), "Target subject\n\nTarget body\n\n");
  EXPECT_EQ(repo_.Git({"rev-parse", "HEAD^{tree}"}), tree);
  // the first commit holds only the first hunk
  EXPECT_EQ(repo_.Git({"diff", "--stat", "--format=", base_, "HEAD~2"}).find("pic.bin"),
            std::string::npos);
  EXPECT_NE(repo_.Git({"show", "HEAD~2", "--format="}).find("+line 2 changed"), std::string::npos);
  EXPECT_EQ(repo_.Git({"show", "HEAD~2", "--format="}).find("line 20 changed"), std::string::npos);
  // Each entry is a ref name, a space and a hash, so the text after the first space must be the
  // commit as it was before the split.
  const auto refs = backups();
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].substr(refs[0].find(' ') + 1), target_);
  EXPECT_EQ(repo_.Read("a.txt"), lines("changed")) << "the work tree is untouched";
}

TEST_F(SplitRepoTest, RejectedCommitRollsBackAndListsTheBackupAndCommits) {
  twoCommits();
  // Git passes the message file as the first argument. The hook refuses only a message containing
  // "Second", so the first commit succeeds before the second one fails.
  repo_.Write(".git/hooks/commit-msg",
              "#!/bin/sh\nif grep -q Second \"$1\"; then echo no second >&2; exit 1; fi\n");
  // Git skips a hook that is not executable.
  std::filesystem::permissions(repo_.Path(".git/hooks/commit-msg"),
                               std::filesystem::perms::owner_all);
  open(repo_.Root());
  app_->requestSplitCommit(target_);
  host_.Drain();
  tickAndName();
  app_->runSplitCommit();
  host_.Drain();
  EXPECT_TRUE(app_->splitOpen) << "the dialog stays for another attempt";
  EXPECT_FALSE(app_->errorMsg().empty());
  const auto refs = backups();
  ASSERT_EQ(refs.size(), 1u);
  const std::string ref = refs[0].substr(0, refs[0].find(' '));
  EXPECT_NE(app_->splitError.find("\n" + L::WorkbenchSplitCommitBackup(ref)), std::string::npos)
      << app_->splitError;
  // One commit had been made when the hook refused the next, hence "1". The leading newline checks
  // that the entry starts its own line.
  EXPECT_NE(app_->splitError.find("\n" + L::WorkbenchSplitCommitRolledBack("1")), std::string::npos)
      << app_->splitError;
  EXPECT_EQ(repo_.Head(), target_);
  EXPECT_EQ(app_->splitAssign[1], 0) << "the ticks stay";
  EXPECT_EQ(app_->splitMessageDraft[1], "Second part");
  EXPECT_TRUE(app_->splitCanRun());
}

}  // namespace
}  // namespace larkspire::views
