/*
 * Sends blame and branch-containment requests through the service to real temporary repositories
 * and compares the answers with commits the tests have just made. The blame fixture builds a
 * history in which each line of one file ends up with a different commit, so a list of hashes
 * shows which commit each line was given to. Tests go on writing files and commits after open(),
 * and later requests must see them. Failures are matched by error code and operation together with
 * an expected message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::Trimmed;

using ::testing::ElementsAre;
using testing::HasCode;
using ::testing::IsEmpty;
using testing::IsOk;

// The commit hashes of a blame, line by line.
std::vector<std::string> hashes(const std::vector<model::BlameLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.Hash);
  return out;
}

class ServiceBlameTest : public ServiceRepoFixture {
 protected:
  void SetUp() override {
    first_ = repo_.CommitFile("f.txt", "one\ntwo\nthree\n", "first subject");
    // A change of indentation only, then a real change of the last line.
    spaces_ = repo_.CommitFile("f.txt", "one\n  two\nthree\n", "reindent");
    last_ = repo_.CommitFile("f.txt", "one\n  two\nTHREE\n", "shout");
    open();
  }

  std::string first_, spaces_, last_;
};

TEST_F(ServiceBlameTest, BlamesTheWorkTreeAndRevisions) {
  repo_.Write("f.txt", "one\n  two\nTHREE\nfour\n");  // not committed
  auto lines = git_->Blame(ctx_, id_, "f.txt", false, false);
  ASSERT_THAT(lines, IsOk());
  ASSERT_EQ(lines->size(), 4u);
  // Git gives lines that are not committed yet an all-zero hash, which is what the fourth line
  // must show.
  EXPECT_THAT(hashes(*lines),
              ElementsAre(first_, spaces_, last_, "0000000000000000000000000000000000000000"));
  const model::BlameLine& one = (*lines)[0];
  EXPECT_EQ(one.Line, 1);
  EXPECT_EQ(one.Text, "one");
  EXPECT_EQ(one.Summary, "first subject");
  // The expected details are read back from git log, so the test does not depend on the identity
  // the repository commits with.
  EXPECT_EQ(one.Author, Trimmed(repo_.Git({"log", "-1", "--format=%an", first_})));
  EXPECT_EQ(one.Email, Trimmed(repo_.Git({"log", "-1", "--format=%ae", first_})));
  EXPECT_EQ(one.Time.Unix(), std::stoll(Trimmed(repo_.Git({"log", "-1", "--format=%at", first_}))));
  EXPECT_EQ((*lines)[1].Text, "  two");

  // At a revision; ignoring whitespace hands the reindented line back.
  auto at = git_->BlameAt(ctx_, id_, " " + last_ + " ", "f.txt", false, false);
  // BlameAt trims the blanks around the hash before git sees it. The fourth line is gone because
  // only the commit is read, not the work tree.
  ASSERT_THAT(at, IsOk());
  EXPECT_THAT(hashes(*at), ElementsAre(first_, spaces_, last_));
  at = git_->BlameAt(ctx_, id_, "HEAD", "f.txt", true, false);
  ASSERT_THAT(at, IsOk());
  EXPECT_THAT(hashes(*at), ElementsAre(first_, first_, last_));
}

// Git's porcelain blame output gives the details of a commit once, not again for each of its
// lines. Whatever reads such output has to carry them over, or the second and third lines would
// come back without author and summary.
TEST_F(ServiceBlameTest, LinesOfOneCommitAllCarryItsDetails) {
  const std::string c = repo_.CommitFile("g.txt", "a\nb\nc\n", "three lines");
  auto lines = git_->BlameAt(ctx_, id_, "HEAD", "g.txt", false, false);
  ASSERT_THAT(lines, IsOk());
  ASSERT_EQ(lines->size(), 3u);
  for (const model::BlameLine& l : *lines) {
    EXPECT_EQ(l.Hash, c);
    EXPECT_EQ(l.Summary, "three lines");
    EXPECT_EQ(l.Author, (*lines)[0].Author);
    EXPECT_FALSE(l.Author.empty());
    EXPECT_FALSE(l.Email.empty());
    EXPECT_EQ(l.Time, (*lines)[0].Time);
  }
}

TEST_F(ServiceBlameTest, IgnoresTheRevisionsOfTheIgnoreRevsFile) {
  auto has = git_->BlameIgnoreRevs(ctx_, id_);
  ASSERT_THAT(has, IsOk());
  EXPECT_FALSE(*has);

  // The list stays uncommitted: the service looks for the file in the work tree. Git skips the "#"
  // line as a comment.
  repo_.Write(".git-blame-ignore-revs", "# formatting\n" + spaces_ + "\n");
  has = git_->BlameIgnoreRevs(ctx_, id_);
  ASSERT_THAT(has, IsOk());
  EXPECT_TRUE(*has);

  auto lines = git_->Blame(ctx_, id_, "f.txt", false, true);
  ASSERT_THAT(lines, IsOk());
  EXPECT_THAT(hashes(*lines), ElementsAre(first_, first_, last_));
  lines = git_->BlameAt(ctx_, id_, "HEAD", "f.txt", false, false);
  ASSERT_THAT(lines, IsOk());
  EXPECT_THAT(hashes(*lines), ElementsAre(first_, spaces_, last_));
}

// The link leads to a usable list, so blame would succeed if it were followed. The refusal shows
// that the kind of the directory entry decides, not what can be read through it.
TEST_F(ServiceBlameTest, AnIgnoreRevsFileThatIsNoRegularFileCountsAsMissing) {
  // A real list of revisions, outside the work tree.
  testing::TempDir outside;
  const std::string target = outside.Join("revs");
  std::ofstream(target) << spaces_ << "\n";
  for (const std::string kind : {"folder", "link"}) {
    SCOPED_TRACE(kind);
    const std::string path = repo_.Path(".git-blame-ignore-revs");
    if (kind == "folder") {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    } else {
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    }
    auto has = git_->BlameIgnoreRevs(ctx_, id_);
    ASSERT_THAT(has, IsOk());
    EXPECT_FALSE(*has);
    EXPECT_THAT(
        git_->Blame(ctx_, id_, "f.txt", false, true),
        HasCode(apperr::codes::Validation, "git.blame", ".git-blame-ignore-revs is missing"));
    // Cleared at the end of each pass, since the symlink of the second pass needs the path to be
    // free.
    ASSERT_EQ(kind == "folder" ? ::rmdir(path.c_str()) : ::unlink(path.c_str()), 0);
  }
}

// Rows with the Validation code are refused by the service's own checks. Rows with the code "git"
// pass those checks and fail in the blame call. The path of two blanks is among the latter because
// paths are not trimmed, so it does not count as missing.
TEST_F(ServiceBlameTest, RefusesBadRequests) {
  using apperr::codes::Validation;
  // "-n" is also an option of git blame, so the last check of this test fails if the name is not
  // passed as a path.
  repo_.CommitFile("-n", "dash\n", "a file named like an option");
  struct Case {
    std::string name;
    bool at;  // BlameAt with the revision, else Blame
    std::string revision, path;
    bool ignoreRevs;
    std::string code, msg;
  };
  const std::vector<Case> cases = {
      {"empty path", false, "", "", false, Validation, "missing path"},
      {"empty path at a revision", true, "HEAD", "", false, Validation, "missing path"},
      {"blanks name a file, none here", false, "", "  ", false, "git", ""},
      {"option-like revision", true, "--stat", "f.txt", false, Validation, "invalid revision"},
      {"option-like revision glued", true, "--output=/tmp/x", "f.txt", false, Validation,
       "invalid revision"},
      {"blank revision", true, " ", "f.txt", false, Validation, "invalid revision"},
      {"ignore-revs without the file", false, "", "f.txt", true, Validation,
       ".git-blame-ignore-revs is missing"},
      {"ignore-revs without the file at a revision", true, "HEAD", "f.txt", true, Validation,
       ".git-blame-ignore-revs is missing"},
      {"unknown path", false, "", "nosuch.txt", false, "git", ""},
      {"unknown revision", true, "nosuch", "f.txt", false, "git", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.at ? git_->BlameAt(ctx_, id_, c.revision, c.path, false, c.ignoreRevs)
                  : git_->Blame(ctx_, id_, c.path, false, c.ignoreRevs);
    EXPECT_THAT(r, HasCode(c.code, "git.blame", c.msg));
  }

  // A path that begins with "-" always follows "--".
  auto dash = git_->Blame(ctx_, id_, "-n", false, false);
  ASSERT_THAT(dash, IsOk());
  ASSERT_EQ(dash->size(), 1u);
  EXPECT_EQ((*dash)[0].Text, "dash");
}

// Has no SetUp of its own: a test makes its own history and calls open() once the repository is
// ready.
class ServiceContainingBranchesTest : public ServiceRepoFixture {};

TEST_F(ServiceContainingBranchesTest, ListsLocalAndRemoteBranchesWithoutRemoteHeads) {
  testing::TempRepo origin(true);
  const std::string base = repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Git({"remote", "add", "origin", origin.Root()});
  repo_.Git({"push", "-q", "origin", "main"});
  // This creates origin/HEAD as a symbolic ref to origin/main. It must not show up as a further
  // name in the lists below.
  repo_.Git({"remote", "set-head", "origin", "main"});
  repo_.Git({"switch", "-q", "-c", "feature"});
  const std::string feature = repo_.CommitFile("b.txt", "b\n", "feature");
  repo_.Git({"switch", "-q", "main"});
  // Columns asked for by the configuration would put names side by side.
  repo_.Git({"config", "column.ui", "always"});
  open();

  // The branch feature starts at base and so contains it, as do main and the pushed origin/main.
  // The commit made on feature was neither merged nor pushed, which leaves one name for it.
  auto names = git_->ContainingBranches(ctx_, id_, " " + base + " ");
  ASSERT_THAT(names, IsOk());
  EXPECT_THAT(*names, ElementsAre("feature", "main", "origin/main"));
  names = git_->ContainingBranches(ctx_, id_, feature);
  ASSERT_THAT(names, IsOk());
  EXPECT_THAT(*names, ElementsAre("feature"));

  using apperr::codes::Validation;
  // "--all" and "-r" are real options of git branch and would change what is listed, so they must
  // be refused as commits.
  for (const std::string bad : {"", "  ", "--all", "-r"}) {
    SCOPED_TRACE(base::Quote(bad));
    EXPECT_THAT(git_->ContainingBranches(ctx_, id_, bad),
                HasCode(Validation, "git.branch.containing", "invalid commit"));
  }
  EXPECT_THAT(git_->ContainingBranches(ctx_, id_, "nosuch"),
              HasCode("git", "git.branch.containing", ""));
}

// No Git metadata means an empty list, not an error. The commit is checked first, so the test
// needs an acceptable one such as HEAD to get that far.
TEST_F(ServiceContainingBranchesTest, AFolderWithoutGitHasNone) {
  testing::TempDir plain;
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  auto names = git_->ContainingBranches(ctx_, opened->ID, "HEAD");
  ASSERT_THAT(names, IsOk());
  EXPECT_THAT(*names, IsEmpty());
}

}  // namespace
}  // namespace larkspire::service
