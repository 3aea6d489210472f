// The composer over real Git: HEAD split into two commits and the
// remainder; a rebase stopped at "edit" split and then continued; a hook
// that rejects a commit, rolled back with the error lines; loads that land
// after the dialog was closed or the repository switched.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "locales/catalog_gen.h"
#include "views/framework/git_app_fixture.h"
#include "views/split/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Three changes far apart, so that the commit's diff has three hunks.
std::string lines(const std::string& mark) {
  std::string s;
  for (int i = 1; i <= 40; ++i) {
    std::string line = "line " + std::to_string(i);
    if ((i == 2 || i == 20 || i == 38) && !mark.empty()) line += " " + mark;
    s += line + "\n";
  }
  return s;
}

class SplitRepoTest : public GitAppTest {
 protected:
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

TEST_F(SplitRepoTest, SplitsHeadIntoTwoCommitsAndTheRemainder) {
  twoCommits();
  open(repo_.Root());
  std::string upper = target_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(canSplitCommit(*app_, upper));
  // The caller's subject stands in for the commit's until its details load.
  app_->requests.ask(split::SplitCommit{upper, "Known subject"});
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
  const std::string tree = repo_.Git({"rev-parse", "HEAD^{tree}"});

  app_->runSplitCommit();
  EXPECT_TRUE(app_->splitBusy);
  EXPECT_FALSE(app_->splitCanRun());
  host_.Drain();
  EXPECT_FALSE(app_->splitBusy);
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSplitCommitDone("3"));
  EXPECT_EQ(subjects(base_ + "..HEAD"), "First part\nSecond part\nTarget subject\n");
  EXPECT_EQ(repo_.Git({"log", "-1", "--format=%B"}), "Target subject\n\nTarget body\n\n");
  EXPECT_EQ(repo_.Git({"rev-parse", "HEAD^{tree}"}), tree);
  // the first commit holds only the first hunk
  EXPECT_EQ(repo_.Git({"diff", "--stat", "--format=", base_, "HEAD~2"}).find("pic.bin"),
            std::string::npos);
  EXPECT_NE(repo_.Git({"show", "HEAD~2", "--format="}).find("+line 2 changed"), std::string::npos);
  EXPECT_EQ(repo_.Git({"show", "HEAD~2", "--format="}).find("line 20 changed"), std::string::npos);
  const auto refs = backups();
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].substr(refs[0].find(' ') + 1), target_);
  EXPECT_EQ(repo_.Read("a.txt"), lines("changed")) << "the work tree is untouched";
}

TEST_F(SplitRepoTest, RebaseStoppedAtEditIsSplitThenContinued) {
  twoCommits();
  repo_.CommitFile("later.txt", "later\n", "Later");
  // Stop at the target, as an "edit" entry does.
  ASSERT_EQ(testing::RunGit(repo_.Root(), {"-c", "sequence.editor=sed -i -e 1s/^pick/edit/",
                                           "rebase", "-i", base_})
                .ExitStatus,
            0);
  open(repo_.Root());
  ASSERT_TRUE(app_->gitStatus);
  ASSERT_TRUE(app_->gitStatus->Operation.EditStop);
  EXPECT_FALSE(canSplitHead(*app_, target_));
  ASSERT_TRUE(canSplitRebaseHead(*app_, target_));
  app_->requestSplitCommit(target_);
  host_.Drain();
  ASSERT_TRUE(app_->splitEditStop);
  ASSERT_TRUE(app_->splitBlocked.empty()) << app_->splitBlocked;
  tickAndName();
  app_->runSplitCommit();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  ASSERT_TRUE(app_->splitOpen) << "the result panel shows";
  ASSERT_EQ(app_->splitResult.Commits.size(), 3u);
  EXPECT_EQ(app_->splitResult.Commits.back(), repo_.Head());
  EXPECT_EQ(app_->splitResult.BackupRef.rfind("refs/larkspire/pre-split/", 0), 0u);
  EXPECT_TRUE(app_->splitSubject.empty());
  EXPECT_TRUE(app_->splitRows.empty());
  EXPECT_EQ(app_->gitStatus->Operation.Kind, "rebase") << "the rebase stays stopped";

  const std::string backup = app_->splitResult.BackupRef;
  app_->continueSplitRebase();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitResult.Commits.empty());
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_TRUE(app_->gitStatus->Operation.Kind.empty());
  EXPECT_EQ(subjects(base_ + "..HEAD"), "First part\nSecond part\nTarget subject\nLater\n");
  EXPECT_EQ(repo_.Git({"rev-parse", backup}), target_ + "\n");
}

TEST_F(SplitRepoTest, RejectedCommitRollsBackAndListsTheBackupAndCommits) {
  twoCommits();
  repo_.Write(".git/hooks/commit-msg",
              "#!/bin/sh\nif grep -q Second \"$1\"; then echo no second >&2; exit 1; fi\n");
  std::filesystem::permissions(repo_.Path(".git/hooks/commit-msg"),
                               std::filesystem::perms::owner_all);
  open(repo_.Root());
  app_->requestSplitCommit(target_);
  host_.Drain();
  tickAndName();
  app_->runSplitCommit();
  host_.Drain();
  EXPECT_TRUE(app_->splitOpen) << "the dialog stays for another attempt";
  EXPECT_FALSE(app_->errorMsg.empty());
  const auto refs = backups();
  ASSERT_EQ(refs.size(), 1u);
  const std::string ref = refs[0].substr(0, refs[0].find(' '));
  EXPECT_NE(app_->splitError.find("\n" + L::WorkbenchSplitCommitBackup(ref)), std::string::npos)
      << app_->splitError;
  EXPECT_NE(app_->splitError.find("\n" + L::WorkbenchSplitCommitRolledBack("1")), std::string::npos)
      << app_->splitError;
  EXPECT_EQ(repo_.Head(), target_);
  EXPECT_EQ(app_->splitAssign[1], 0) << "the ticks stay";
  EXPECT_EQ(app_->splitMessageDraft[1], "Second part");
  EXPECT_TRUE(app_->splitCanRun());
}

TEST_F(SplitRepoTest, LoadsLandingLateAreDropped) {
  twoCommits();
  open(repo_.Root());
  // closed before the load lands: it stays closed
  app_->requestSplitCommit(target_);
  app_->closeSplitCommit();
  host_.Drain();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());

  // opened for another commit meanwhile: the load closes the dialog
  app_->requestSplitCommit(target_);
  app_->splitHash = base_;
  host_.Drain();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());

  // the repository switched while loading: the dialog closes
  testing::TempRepo other;
  other.CommitFile("x.txt", "x\n", "x");
  app_->requestSplitCommit(target_);
  ASSERT_TRUE(app_->splitOpen);
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());
}

}  // namespace
}  // namespace larkspire::views
