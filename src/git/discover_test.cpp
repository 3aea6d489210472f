/*
 * Runs Discover against real folders and repositories built in temporary places, and compares the
 * Repo or the error that comes back. The fixture supplies a runner with only the executable set
 * and a background context, so most calls pass just the path to open; the cancellation test hands
 * in its own context. Failures are told apart by identity (NotARepository, Canceled) or by the
 * type found in the error chain (UntrustedRepository, CommandError, SystemFailure).
 */
#include "git/discover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "base/file.h"
#include "base/strings.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

class DiscoverTest : public ::testing::Test {
 protected:
  static Runner runner() {
    // The folder fields stay at their defaults: discoverAt works on its own copy, sets Dir there
    // and clears GitDir and WorkTree.
    Runner r;
    r.Path = testing::GitPath();
    return r;
  }
  static base::Result<Repo> discover(const std::string& path) {
    return Discover(runner(), base::Context::Background(), path);
  }
};

// The four paths reach the same answer by different ways. The root and the subfolder are answered
// by the single run, and a file is first replaced by its folder. Inside .git/refs git has no top
// folder to print, so the questions are asked one by one, and discoverAt starts again from the
// parent of .git.
TEST_F(DiscoverTest, WorkTreeFromItsRootASubfolderAFileAndTheGitFolder) {
  testing::TempRepo repo;
  std::string head = repo.CommitFile("src/deep/main.c", "int main;\n", "first");
  for (const std::string& opened :
       {repo.Root(), repo.Path("src/deep"), repo.Path("src/deep/main.c"), repo.Path(".git/refs")}) {
    SCOPED_TRACE(opened);
    ASSERT_OK_AND_ASSIGN(auto r, discover(opened));
    // Discovery resolves symbolic links first, so this comparison needs a temporary root that is
    // already a resolved path.
    EXPECT_EQ(r.Root, repo.Root());
    EXPECT_EQ(r.GitDir, repo.Path(".git"));
    EXPECT_EQ(r.CommonDir, repo.Path(".git"));
    EXPECT_EQ(r.Name, std::filesystem::path(repo.Root()).filename().string());
    EXPECT_EQ(r.Branch, "main");
    EXPECT_EQ(r.Head, head);
    EXPECT_FALSE(r.Bare || r.Shallow || r.Worktree || r.Unborn);
  }
}

// The walk climbs from the folder to "/", where the parent equals the folder itself and the loop
// ends. The test needs a temporary folder that has no repository above it.
TEST_F(DiscoverTest, APlainFolderIsNotARepository) {
  testing::TempDir dir;
  auto r = discover(dir.Path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), NotARepository);

  // A path that does not exist fails in stat, before git runs, so the caller gets the system error
  // and not NotARepository.
  auto missing = discover(dir.Join("missing"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::As<base::SystemFailure>(missing.error()));
}

// Had git inherited these two variables, rev-parse in the plain folder would describe the other
// repository and discovery would succeed.
TEST_F(DiscoverTest, InheritedRepositoryVariablesDoNotLeadGitElsewhere) {
  testing::TempRepo other;
  other.CommitFile("a", "a", "a");
  testing::ScopedEnv gitDir("GIT_DIR", other.Path(".git").c_str());
  testing::ScopedEnv workTree("GIT_WORK_TREE", other.Root().c_str());
  testing::TempDir plain;
  auto r = discover(plain.Path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), NotARepository);
}

// Without a top folder the single run fails and the separate questions take over. Root is still
// empty after them, so the answer "true" to --is-bare-repository makes the Git folder the root.
TEST_F(DiscoverTest, BareRepository) {
  testing::TempRepo bare(/*bare=*/true);
  ASSERT_OK_AND_ASSIGN(auto r, discover(bare.Root()));
  EXPECT_TRUE(r.Bare);
  EXPECT_EQ(r.Root, bare.Root());
  EXPECT_EQ(r.GitDir, bare.Root());
  EXPECT_EQ(r.Name, std::filesystem::path(bare.Root()).filename().string());
  EXPECT_TRUE(r.Unborn);
}

TEST_F(DiscoverTest, LinkedWorktree) {
  testing::TempRepo repo;
  repo.CommitFile("a", "a", "first");
  testing::TempDir place;
  std::string wt = place.Join("wt");
  repo.Git({"worktree", "add", "-q", "-b", "side", wt});
  ASSERT_OK_AND_ASSIGN(auto r, discover(wt));
  EXPECT_TRUE(r.Worktree);
  EXPECT_EQ(r.Root, wt);
  // The private folder differs from the common one, and that difference alone sets Worktree. In a
  // main work tree both come out as the same .git folder.
  EXPECT_EQ(r.GitDir, repo.Path(".git/worktrees/wt"));
  EXPECT_EQ(r.CommonDir, repo.Path(".git"));
  EXPECT_EQ(r.Branch, "side");
}

TEST_F(DiscoverTest, UnbornBranchAndDetachedHead) {
  testing::TempRepo fresh;
  // With no commit the single run prints four lines and exits with 1, which counts as a full
  // answer with an unborn HEAD.
  ASSERT_OK_AND_ASSIGN(auto unborn, discover(fresh.Root()));
  EXPECT_TRUE(unborn.Unborn);
  EXPECT_EQ(unborn.Head, "");
  EXPECT_EQ(unborn.Branch, "main");

  std::string first = fresh.CommitFile("a", "1", "one");
  fresh.CommitFile("a", "2", "two");
  // Checking out an object name detaches HEAD, so symbolic-ref fails and Branch stays empty. The
  // second commit makes the expected Head differ from the tip of main.
  fresh.Git({"checkout", "-q", first});
  auto detached = discover(fresh.Root());
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->Branch, "");
  EXPECT_EQ(detached->Head, first);
  EXPECT_FALSE(detached->Unborn);
}

// Git prints one answer per line: a folder whose name holds a line break is
// described as exactly as any other, with and without a commit.
TEST_F(DiscoverTest, AFolderNameWithALineBreak) {
  testing::TempDir place;
  // The break splits both the Git folder and the top folder, so the single run prints 7 lines
  // instead of 5 with a commit, and 6 instead of 4 without. Either count sends discovery to the
  // separate questions.
  for (const bool committed : {true, false}) {
    SCOPED_TRACE(committed ? "committed" : "unborn");
    const std::string root = place.Join(committed ? "two\nlines" : "un\nborn");
    auto init = testing::RunGit(place.Path(), {"init", "-q", root});
    ASSERT_EQ(init.ExitStatus, 0) << init.Stderr;
    std::string head;
    if (committed) {
      ASSERT_EQ(testing::RunGit(root, {"commit", "-q", "--allow-empty", "-m", "one"}).ExitStatus,
                0);
      head = std::string(base::TrimSpace(testing::RunGit(root, {"rev-parse", "HEAD"}).Stdout));
    }
    ASSERT_OK_AND_ASSIGN(auto r, discover(root));
    EXPECT_EQ(r.Root, root);
    EXPECT_EQ(r.GitDir, root + "/.git");
    EXPECT_EQ(r.CommonDir, root + "/.git");
    EXPECT_EQ(r.Head, head);
    EXPECT_EQ(r.Unborn, !committed);
    // init was given no branch name, so this holds only where git's initial branch is main.
    EXPECT_EQ(r.Branch, "main");
    EXPECT_FALSE(r.Bare || r.Worktree);
  }
}

TEST_F(DiscoverTest, ShallowClone) {
  testing::TempRepo origin;
  origin.CommitFile("a", "1", "one");
  origin.CommitFile("a", "2", "two");
  testing::TempDir place;
  std::string clone = place.Join("clone");
  auto run = testing::RunGit(place.Path(),
                             {"clone", "-q", "--depth", "1", "file://" + origin.Root(), clone});
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
  ASSERT_OK_AND_ASSIGN(auto r, discover(clone));
  EXPECT_TRUE(r.Shallow);
}

// The link points at a subfolder, so the expected root is neither the link nor its target but the
// top folder above the target.
TEST_F(DiscoverTest, ASymlinkedPathOpensTheRealFolder) {
  testing::TempRepo repo;
  repo.CommitFile("sub/x", "x", "x");
  testing::TempDir place;
  std::string link = place.Join("link");
  ASSERT_EQ(::symlink(repo.Path("sub").c_str(), link.c_str()), 0);
  ASSERT_OK_AND_ASSIGN(auto r, discover(link));
  EXPECT_EQ(r.Root, repo.Root());
}

TEST_F(DiscoverTest, ARepositoryOfAnotherOwnerIsRefusedNotOpenedAsAFolder) {
  // An untrusted repository inside a trusted one: git refuses the inner one,
  // and discovery must neither fall through to the outer one nor call it a
  // plain folder.
  testing::TempRepo outer;
  outer.CommitFile("a", "a", "a");
  std::string inner = outer.Path("vendor/inner");
  ASSERT_EQ(testing::RunGit(outer.Root(), {"init", "-q", inner}).ExitStatus, 0);
  // Declared outside the branch so that the variable is still set when discover runs.
  std::optional<testing::ScopedEnv> assumeOther;
  if (::geteuid() == 0) {
    // Only root may give a folder away; any other user has git pretend that the owner differs.
    ASSERT_EQ(::chown(inner.c_str(), 54321, 54321), 0);
  } else {
    assumeOther.emplace("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
  }
  auto r = discover(inner);
  ASSERT_FALSE(r);
  auto untrusted = base::As<UntrustedRepository>(r.error());
  ASSERT_TRUE(untrusted) << r.error().what();
  // The pretended owner applies to the outer repository too, so the folder, not just the error
  // type, shows that the walk stopped at the inner one.
  EXPECT_EQ(untrusted->folder(), inner);
  // The CommandError is found through unwrap, which returns git's own failure as the cause.
  EXPECT_TRUE(base::As<CommandError>(r.error()));
  EXPECT_NE(r.error().what().find("safe.directory"), std::string::npos);
}

TEST_F(DiscoverTest, ACancelledDiscoveryIsNotAPlainFolder) {
  testing::TempRepo repo;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Cancelled before the call: stat still succeeds, and discoverAt then returns the context's
  // error before it reads git's message.
  cancel();
  auto r = Discover(runner(), ctx, repo.Root());
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::Canceled)) << r.error().what();
}

// git refuses a repository whose configuration it cannot read; that is no
// plain folder, and no enclosing repository takes its place.
TEST_F(DiscoverTest, AMalformedConfigurationFailsWithGitsMessage) {
  testing::TempRepo outer;
  outer.CommitFile("a", "a", "a");
  testing::TempRepo repo;
  repo.CommitFile("sub/f", "f", "f");
  testing::TempDir global;
  base::Err written =
      base::WriteFileAtomic(global.Join("gitconfig"), "[core]\n\tabbrev = banana\n", 0600);
  ASSERT_FALSE(written) << written.what();
  // Lies inside a sound repository, so a walk that went on past the failure would wrongly succeed
  // with the outer one.
  const std::string nested = outer.Path("nested");
  ASSERT_EQ(testing::RunGit(outer.Root(), {"init", "-q", nested}).ExitStatus, 0);
  ASSERT_EQ(testing::RunGit(nested, {"config", "core.abbrev", "banana"}).ExitStatus, 0);

  struct Case {
    std::string name, opened;
    bool globalConfig;
  } cases[] = {
      {"repository configuration", nested, false},
      {"global configuration", repo.Root(), true},
      {"subfolder", repo.Path("sub"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testing::ScopedEnv> env;
    // Set for one pass only, and after the commits are made, so the broken global file affects
    // neither the setup nor the first case.
    if (c.globalConfig) env.emplace("GIT_CONFIG_GLOBAL", global.Join("gitconfig").c_str());
    auto r = discover(c.opened);
    ASSERT_FALSE(r) << r->Root;
    auto ce = base::As<CommandError>(r.error());
    ASSERT_TRUE(ce) << r.error().what();
    EXPECT_NE(ce->Stderr.find("bad numeric config value 'banana' for 'core.abbrev'"),
              std::string::npos)
        << ce->Stderr;
  }
}

// --type=bool turns "yes" and "1" into "true". A command or a path is no boolean, so git config
// fails, the answer is empty and the field stays false.
TEST_F(DiscoverTest, OnlyABooleanTrueCoreFsmonitorIsTheBuiltinMonitor) {
  testing::TempRepo repo;
  repo.CommitFile("a", "a", "a");
  struct Case {
    const char* value;  // null: unset
    bool builtin;
  } cases[] = {
      {nullptr, false},
      {"true", true},
      {"yes", true},
      {"1", true},
      {"false", false},
      {"touch marker", false},
      {"/usr/bin/true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      repo.Git({"config", "core.fsmonitor", c.value});
    } else {
      // On this first pass there is nothing to unset and git reports a failure, so the result is
      // not checked.
      testing::RunGit(repo.Root(), {"config", "--unset", "core.fsmonitor"});
    }
    ASSERT_OK_AND_ASSIGN(auto r, discover(repo.Root()));
    EXPECT_EQ(r.BuiltinFsmonitor, c.builtin);
  }
}

}  // namespace
}  // namespace larkspire::git
