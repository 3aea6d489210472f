/*
 * Runs branch listing, counting, creation, switching, renaming and deletion through the service on
 * temporary repositories, then reads the refs back with git to see what really happened. A service
 * test builds its repository first, opens it to get an id and puts that id in the request.
 * Expectations cover the returned error as well as the repository, because a refused request has
 * to leave the branches as they were. The derivation of a local name from a remote one is also
 * tested directly, with a runner and no service.
 */
#include "service/worktree/branches.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apperr/error.h"
#include "base/strings.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

// Requests and expectations name only the fields that matter; GCC 12 would
// warn about every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using testing::Trimmed;

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The commit a ref names; empty when it does not exist.
std::string ref(const testing::TempRepo& repo, const std::string& name) {
  // With --verify -q a missing ref prints nothing, and the exit status is not looked at here, so
  // absence shows up as an empty string.
  return Trimmed(testing::RunGit(repo.Root(), {"rev-parse", "--verify", "-q", name}).Stdout);
}

// The short name of the branch HEAD points at; empty when HEAD is detached, since -q then prints
// nothing.
std::string current(const testing::TempRepo& repo) {
  return Trimmed(testing::RunGit(repo.Root(), {"symbolic-ref", "--short", "-q", "HEAD"}).Stdout);
}

class ServiceBranchesTest : public ::testing::Test {
 protected:
  // Returns the id later requests need. A failed open is recorded without ending the test, which
  // then goes on with an empty id.
  std::string open(const std::string& path) {
    auto opened = git_->Open(ctx_, path);
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  base::Context ctx_ = base::Context::Background();
  // Members are built in declaration order and git_ is copied out of svc_, so svc_ has to stay
  // above it.
  TestService svc_ = NewTestService(nullptr, nullptr, {});
  std::shared_ptr<Git> git_ = svc_.git;
};

// A bare origin with main and feature, and a work repository that has
// fetched both and knows origin's default branch, with only main locally.
struct Remote {
  testing::TempRepo origin{true};
  testing::TempRepo work;
  std::string featureTip;

  Remote() {
    work.CommitFile("README.md", "hello\n", "first");
    work.Git({"remote", "add", "origin", origin.Root()});
    work.Git({"switch", "-q", "-c", "feature"});
    featureTip = work.CommitFile("f.txt", "f\n", "feature");
    // The push also writes refs/remotes/origin/main and refs/remotes/origin/feature in the work
    // repository, so no separate fetch is needed.
    work.Git({"push", "-q", "origin", "main", "feature"});
    work.Git({"switch", "-q", "main"});
    // feature holds a commit main lacks and has no upstream, so a plain -d would be refused.
    work.Git({"branch", "-q", "-D", "feature"});
    // Creates refs/remotes/origin/HEAD, the pointer that the origin/HEAD cases follow to
    // origin/main.
    work.Git({"remote", "set-head", "origin", "main"});
  }
};

TEST_F(ServiceBranchesTest, ListsBranchesAndNoneWithoutGit) {
  Remote r;
  const std::string id = open(r.work.Root());
  ASSERT_OK_AND_ASSIGN(auto branches, git_->Branches(ctx_, id));
  std::vector<std::string> names;
  for (const auto& b : branches) names.push_back(b.Name);
  // Order matters here: the local branch comes before the remote-tracking ones. origin/HEAD exists
  // in this repository but is not listed.
  EXPECT_THAT(names, ElementsAre("main", "origin/feature", "origin/main"));
  EXPECT_TRUE(branches.front().Current);
  EXPECT_EQ(branches.front().Hash, r.work.Head());
  EXPECT_EQ(branches.front().LastSubject, "first");
  EXPECT_TRUE(branches[1].Remote);
  EXPECT_EQ(branches[1].Hash, r.featureTip);

  // A directory without a repository gives an empty list, not an error.
  testing::TempDir plain;
  ASSERT_OK_AND_ASSIGN(auto none, git_->Branches(ctx_, open(plain.Path())));
  EXPECT_THAT(none, IsEmpty());
}

TEST_F(ServiceBranchesTest, CountsCommitsOfARevision) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "1\n", "one");
  repo.CommitFile("a.txt", "2\n", "two");
  const std::string id = open(repo.Root());
  EXPECT_THAT(git_->BranchCount(ctx_, id, "main"), IsOkAndHolds(2));
  // "no-such" is neither blank nor option-like, so it gets past validation and fails in git; the
  // error still carries the operation name.
  auto missing = git_->BranchCount(ctx_, id, "no-such");
  ASSERT_FALSE(missing);
  EXPECT_EQ(apperr::AsError(missing.error())->Op, "git.branch-count");
}

TEST_F(ServiceBranchesTest, BlankRevisionsAreRefusedBeforeGitRuns) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "1\n", "one");
  const std::string id = open(repo.Root());
  // Baseline for the comparison after the loop: an equal size there shows that the refused calls
  // added nothing to the recorded output.
  const size_t ran = git_->Output(ctx_, id, 0)->size();
  for (const std::string blank : {"", " ", "\t\n"}) {
    SCOPED_TRACE(::testing::PrintToString(blank));
    auto count = git_->BranchCount(ctx_, id, blank);
    ASSERT_FALSE(count);
    testing::ExpectCodedError(count.error(), "validation", "git.branch-count", "invalid revision");
    testing::ExpectCodedError(git_->Merge(ctx_, id, blank), "validation", "git.merge",
                              "invalid revision");
  }
  EXPECT_EQ(git_->Output(ctx_, id, 0)->size(), ran);
}

// Pins the precedence delete, rename, create, switch when a request fills several fields. Names
// are trimmed before use, so " old" equals "old" and is refused as the same name. Start is not
// trimmed before the choice: " " counts as given and leads to a create, while an empty Start means
// a switch. An empty wantCode means the request should succeed.
TEST_F(ServiceBranchesTest, OneRequestOneActionInOrder) {
  struct Case {
    std::string name;
    model::BranchRequest req;
    std::string wantCurrent;
    std::vector<std::string> wantBranches;  // local branches afterwards
    std::string wantCode, wantOp, wantMsg;
  } cases[] = {
      {"delete beats rename", {.Name = "old", .NewName = "new", .Delete = true}, "main", {"main"}},
      {"rename beats create",
       {.Name = " old ", .Start = "main", .NewName = "new\n"},
       "main",
       {"main", "new"}},
      {"blank start creates at HEAD",
       {.Name = "fresh", .Start = " "},
       "fresh",
       {"fresh", "main", "old"}},
      {"create at a start point",
       {.Name = "fresh", .Start = "old"},
       "fresh",
       {"fresh", "main", "old"}},
      {"switch", {.Name = "old"}, "old", {"main", "old"}},
      {"rename to the same name",
       {.Name = "old", .NewName = " old"},
       "main",
       {"main", "old"},
       "validation",
       "git.branch.rename",
       "same name"},
      {"blank name",
       {.Name = " \t", .Delete = true},
       "main",
       {"main", "old"},
       "validation",
       "git.branch",
       "branch name is required"},
      {"switch to a branch that exists nowhere",
       {.Name = "nowhere"},
       "main",
       {"main", "old"},
       "git",
       "git.branch.switch",
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.CommitFile("a.txt", "a\n", "first");
    // old sits on the same commit as main, so an unforced delete counts it as merged and goes
    // through.
    repo.Git({"branch", "old"});
    const std::string head = repo.Head();
    c.req.RepoID = open(repo.Root());

    base::Err err = git_->Branch(ctx_, c.req);
    if (c.wantCode.empty()) {
      EXPECT_FALSE(err) << err.what();
    } else {
      testing::ExpectCodedError(err, c.wantCode, c.wantOp, c.wantMsg);
    }
    // Checked after failures too: a refused request must not move HEAD or change the branch list.
    EXPECT_EQ(current(repo), c.wantCurrent);
    // for-each-ref sorts by ref name, so wantBranches has to be in alphabetical order.
    auto listed =
        base::Fields(repo.Git({"for-each-ref", "--format=%(refname:short)", "refs/heads"}));
    EXPECT_EQ(listed, c.wantBranches);
    // Both create cases end on the first commit, as HEAD and old name the same one.
    if (c.wantCurrent == "fresh") {
      EXPECT_EQ(ref(repo, "fresh"), head);
    }
  }
}

TEST_F(ServiceBranchesTest, SwitchToRemoteBranchCreatesThenReusesTheLocalBranch) {
  Remote r;
  const std::string id = open(r.work.Root());

  // Git does not switch to a remote-tracking name directly, so the service falls back to the
  // target "feature" and, finding no refs/heads/feature, creates it from origin/feature.
  ASSERT_FALSE(git_->Branch(ctx_, {.RepoID = id, .Name = "origin/feature"}));
  EXPECT_EQ(current(r.work), "feature");
  EXPECT_EQ(r.work.Head(), r.featureTip);

  // A local commit on feature survives the second switch: the branch is reused.
  const std::string local = r.work.CommitFile("g.txt", "g\n", "local work");
  // Leaves feature first, so that the next switch really has to move HEAD.
  ASSERT_FALSE(git_->Branch(ctx_, {.RepoID = id, .Name = "main"}));
  ASSERT_FALSE(git_->Branch(ctx_, {.RepoID = id, .Name = "origin/feature"}));
  EXPECT_EQ(current(r.work), "feature");
  EXPECT_EQ(r.work.Head(), local);

  // origin/HEAD follows the pointer to origin's default branch.
  ASSERT_FALSE(git_->Branch(ctx_, {.RepoID = id, .Name = "origin/HEAD"}));
  EXPECT_EQ(current(r.work), "main");
}

TEST_F(ServiceBranchesTest, SwitchToABranchOfARemoteWithASlashInItsName) {
  Remote r;
  // Both remotes prefix "origin/team/feature"; origin maps only its main
  // branch, so git can tell which one tracks it.
  r.work.Git({"config", "remote.origin.fetch", "+refs/heads/main:refs/remotes/origin/main"});
  // This remote's own name contains a slash, so "origin/team/feature" could be read as origin plus
  // "team/feature" or as origin/team plus "feature".
  r.work.Git({"remote", "add", "origin/team", r.origin.Root()});
  r.work.Git({"fetch", "-q", "origin/team"});
  const std::string id = open(r.work.Root());

  ASSERT_FALSE(git_->Branch(ctx_, {.RepoID = id, .Name = "origin/team/feature"}));
  EXPECT_EQ(current(r.work), "feature");
  EXPECT_EQ(r.work.Head(), r.featureTip);
  // Git writes this setting when a branch is created with tracking; it shows the longer remote was
  // taken.
  EXPECT_EQ(Trimmed(r.work.Git({"config", "branch.feature.remote"})), "origin/team");
  // A split at the first slash would have created this branch.
  EXPECT_EQ(ref(r.work, "team/feature"), "");
}

TEST_F(ServiceBranchesTest, RemoteBranchTargetDerivesTheLocalName) {
  Remote r;
  // A remote-tracking ref with no slash and no remote: there is nothing to split, so the local
  // name stays "odd".
  r.work.Git({"update-ref", "refs/remotes/odd", r.work.Head()});
  r.work.Git({"remote", "add", "origin/team", r.origin.Root()});
  r.work.Git({"fetch", "-q", "origin/team"});
  // No remote called gone is configured, so the name is split at its first slash and gives
  // "topic".
  r.work.Git({"update-ref", "refs/remotes/gone/topic", r.work.Head()});
  const git::Runner runner = testing::RepoRunner(r.work);
  const base::Context ctx = base::Context::Background();
  struct Case {
    std::string name;
    std::optional<RemoteBranchTarget> want;
  } cases[] = {
      {"origin/feature", RemoteBranchTarget{"origin/feature", "feature"}},
      {"origin/HEAD", RemoteBranchTarget{"origin/main", "main"}},
      {"odd", RemoteBranchTarget{"odd", "odd"}},
      {"origin/team/feature", RemoteBranchTarget{"origin/team/feature", "feature"}},
      {"gone/topic", RemoteBranchTarget{"gone/topic", "topic"}},
      {"main", std::nullopt},
      {"origin/nothing", std::nullopt},
  };
  // "main" exists only under refs/heads and "origin/nothing" nowhere, so the lookup under
  // refs/remotes fails and both give no target.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remoteBranchTarget(ctx, runner, c.name), c.want);
  }
}

TEST_F(ServiceBranchesTest, DeleteRefusesTheCurrentAndUnmergedBranches) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  repo.Git({"switch", "-q", "-c", "topic"});
  // This commit is on topic alone, which makes git refuse the unforced delete below.
  repo.CommitFile("t.txt", "t\n", "unmerged");
  repo.Git({"switch", "-q", "main"});
  const std::string id = open(repo.Root());

  base::Err err = git_->Branch(ctx_, {.RepoID = id, .Name = "main", .Delete = true});
  ASSERT_TRUE(err);
  EXPECT_EQ(apperr::AsError(err)->Op, "git.branch.delete");
  EXPECT_FALSE(ref(repo, "refs/heads/main").empty());

  err = git_->Branch(ctx_, {.RepoID = id, .Name = "topic", .Delete = true});
  ASSERT_TRUE(err);
  EXPECT_EQ(apperr::AsError(err)->Op, "git.branch.delete");
  EXPECT_FALSE(ref(repo, "refs/heads/topic").empty());

  // Force takes the snapshot path instead of git's merged check, so the same branch now goes.
  ASSERT_FALSE(git_->Branch(ctx_, {.RepoID = id, .Name = "topic", .Delete = true, .Force = true}));
  EXPECT_EQ(ref(repo, "refs/heads/topic"), "");
}

TEST_F(ServiceBranchesTest, OptionLikeValuesAreRefused) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  repo.Git({"branch", "old"});
  const std::string id = open(repo.Root());
  // Named in an --output= value further down; its unchanged text shows that the value never took
  // effect as an option.
  const std::string victim = repo.Path("victim.txt");
  repo.Write("victim.txt", "keep\n");

  struct Case {
    std::string name;
    model::BranchRequest req;
    std::string op, msg;
  } cases[] = {
      {"name", {.Name = " -D"}, "git.branch", "invalid branch name"},
      {"name on delete", {.Name = "--force", .Delete = true}, "git.branch", "invalid branch name"},
      {"new name",
       {.Name = "old", .NewName = "--force"},
       "git.branch.rename",
       "invalid branch name"},
      {"start point",
       {.Name = "fresh", .Start = "--orphan=x"},
       "git.branch.create",
       "invalid start point"},
  };
  // " -D" is caught because trimming comes before the option check. The start point is checked
  // only when the request neither deletes nor renames.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.req.RepoID = id;
    testing::ExpectCodedError(git_->Branch(ctx_, c.req), "validation", c.op, c.msg);
  }
  auto count = git_->BranchCount(ctx_, id, "--output=" + victim);
  ASSERT_FALSE(count);
  testing::ExpectCodedError(count.error(), "validation", "git.branch-count", "invalid revision");
  EXPECT_EQ(repo.Read("victim.txt"), "keep\n");
  // Neither "fresh" nor a renamed "old" may appear: validation stops the request before any branch
  // command.
  EXPECT_EQ(Trimmed(repo.Git({"for-each-ref", "--format=%(refname:short)", "refs/heads"})),
            "main\nold");
}

}  // namespace
}  // namespace larkspire::service
