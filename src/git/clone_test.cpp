/*
 * Tests cloning at two levels: cloneArgs by comparing whole argument lists, and Clone by running
 * real git on temporary repositories. The Clone tests start from plainRunner, aim at a path below
 * a fresh temporary folder and then inspect the result with gitIn or PathExists. For failed,
 * cancelled and refused clones, what remains on disk is checked as well as the error.
 */
#include "git/clone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/strings.h"
#include "testing/fake_exec.h"
#include "testing/git_runner.h"
#include "testing/refusals.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

// Options name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

using testing::PathExists;

using testing::bg;

// A runner that belongs to no repository, as for a clone.
Runner plainRunner() {
  // Dir stays unset because Clone points its own copy of the runner at the destination's parent
  // folder.
  Runner r;
  r.Path = testing::GitPath();
  return r;
}

// A failing command is reported but does not stop the test. Only the outer whitespace is trimmed,
// so output of several lines can still be compared with its inner newlines.
std::string gitIn(const std::string& dir, const std::vector<std::string>& args) {
  auto run = testing::RunGit(dir, args);
  EXPECT_EQ(run.ExitStatus, 0) << base::Join(args, " ") << ": " << run.Stderr;
  return std::string(base::TrimSpace(run.Stdout));
}

// A source repository with three commits on main and one on "other", which
// serves partial clones.
struct Source {
  testing::TempRepo repo;
  std::string url = "file://" + repo.Root();

  Source() {
    repo.CommitFile("a", "1\n", "one");
    repo.CommitFile("a", "2\n", "two");
    repo.CommitFile("a", "3\n", "three");
    // The branch starts from the third commit on main. Going back to main afterwards makes it the
    // source's HEAD, and so the default branch of a clone.
    repo.Git({"checkout", "-q", "-b", "other"});
    repo.CommitFile("b", "b\n", "other");
    repo.Git({"checkout", "-q", "main"});
    // Git ignores a requested filter unless the serving repository allows it.
    repo.Git({"config", "uploadpack.allowFilter", "true"});
  }
};

TEST(GitCloneTest, CloneArguments) {
  struct Case {
    std::string name;
    int64_t depth;
    bool recurse, partial, single;
    std::string branch;
    std::vector<std::string> want;
  };
  // The blanks around " u " and " d " must survive, while " dev " is trimmed to "dev". A depth of
  // -3 and a branch of " " add no argument at all.
  const std::vector<Case> cases = {
      {"plain", 0, false, false, false, "", {"clone", "--progress", "--", " u ", " d "}},
      {"negative depth", -3, false, false, false, " ", {"clone", "--progress", "--", " u ", " d "}},
      {"shallow partial single",
       1,
       false,
       true,
       true,
       "",
       {"clone", "--progress", "--depth=1", "--filter=blob:none", "--single-branch", "--", " u ",
        " d "}},
      {"everything",
       20,
       true,
       true,
       true,
       " dev ",
       {"clone", "--progress", "--depth=20", "--recurse-submodules", "--filter=blob:none",
        "--single-branch", "--branch=dev", "--", " u ", " d "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cloneArgs(" u ", " d ",
                        {.Depth = c.depth,
                         .RecurseSubmodules = c.recurse,
                         .Partial = c.partial,
                         .SingleBranch = c.single,
                         .Branch = c.branch}),
              c.want);
  }
}

TEST(GitCloneTest, ClonesWithOptions) {
  Source src;
  struct Case {
    std::string name;
    CloneOptions opts;
    std::function<void(const std::string& dest)> check;
  };
  const std::vector<Case> cases = {
      {"full",
       {},
       [](const std::string& d) {
         EXPECT_EQ(gitIn(d, {"rev-list", "--count", "HEAD"}), "3");
         // The remote's HEAD is listed as a ref of its own, which makes three lines for two
         // branches.
         EXPECT_EQ(gitIn(d, {"branch", "-r", "--format=%(refname)"}),
                   "refs/remotes/origin/HEAD\nrefs/remotes/origin/main\nrefs/remotes/origin/other");
       }},
      {"shallow",
       {.Depth = 1},
       [](const std::string& d) {
         // History is cut after one commit, so the count is 1 although main has three.
         EXPECT_EQ(gitIn(d, {"rev-list", "--count", "HEAD"}), "1");
         EXPECT_EQ(gitIn(d, {"rev-parse", "--is-shallow-repository"}), "true");
       }},
      {"single branch",
       {.SingleBranch = true, .Branch = " other "},
       [](const std::string& d) {
         EXPECT_EQ(gitIn(d, {"branch", "--show-current"}), "other");
         // With a single branch fetched, neither origin/main nor origin/HEAD appears.
         EXPECT_EQ(gitIn(d, {"branch", "-r", "--format=%(refname)"}), "refs/remotes/origin/other");
       }},
      {"partial",
       {.Partial = true},
       [](const std::string& d) {
         EXPECT_EQ(gitIn(d, {"config", "remote.origin.partialclonefilter"}), "blob:none");
         // The filter leaves out file contents, not commits, so the full history of 3 is still
         // counted.
         EXPECT_EQ(gitIn(d, {"rev-list", "--count", "HEAD"}), "3");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parent for each case, so that no clone finds the folder of the one before.
    testing::TempDir parent;
    std::string dest = parent.Join("clone");
    base::Err err = Clone(plainRunner(), bg, src.url, dest, nullptr, c.opts);
    ASSERT_FALSE(err) << err.what();
    // Shows that the repository starts at dest itself. Git prints a path with links resolved, so
    // dest must not pass through one.
    EXPECT_EQ(gitIn(dest, {"rev-parse", "--show-toplevel"}), dest);
    c.check(dest);
  }
}

TEST(GitCloneTest, ClonesSubmodulesWhenAsked) {
  testing::TempRepo sub;
  sub.CommitFile("inner.txt", "inner\n", "sub");
  testing::TempRepo super;
  super.CommitFile("top.txt", "top\n", "top");
  super.Git({"submodule", "add", "-q", "file://" + sub.Root(), "lib"});
  super.Git({"commit", "-q", "-m", "add submodule"});

  for (bool recurse : {false, true}) {
    SCOPED_TRACE(recurse ? "recursing" : "not recursing");
    testing::TempDir parent;
    std::string dest = parent.Join("clone");
    base::Err err = Clone(plainRunner(), bg, "file://" + super.Root(), dest, nullptr,
                          {.RecurseSubmodules = recurse});
    ASSERT_FALSE(err) << err.what();
    EXPECT_TRUE(PathExists(dest + "/top.txt"));
    // Git creates the lib folder in both cases and leaves it empty without recursion, so the check
    // looks for a file inside it.
    EXPECT_EQ(PathExists(dest + "/lib/inner.txt"), recurse);
  }
}

TEST(GitCloneTest, MakesMissingParentsAndReportsProgress) {
  Source src;
  testing::TempDir root;
  std::string dest = root.Join("one/two/clone");
  std::mutex mu;
  std::vector<std::string> lines;
  ProgressFunc progress = [&](const std::string& line) {
    // Guards lines in case the callback runs on another thread; the reads below come after Clone
    // has returned and need no lock.
    std::lock_guard lock(mu);
    lines.push_back(line);
  };

  Runner r = plainRunner();
  base::Err err = Clone(r, bg, src.repo.Root(), dest, progress, {});
  ASSERT_FALSE(err) << err.what();
  EXPECT_TRUE(PathExists(dest + "/a"));
  struct stat st {};
  ASSERT_EQ(::stat(root.Join("one/two").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions to compare.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Cloning into '" + dest + "'...");
  EXPECT_FALSE(r.Progress) << "the caller's runner is never changed";
}

TEST(GitCloneTest, RelativeDestinationIsTakenFromTheCurrentFolder) {
  Source src;
  testing::TempDir cwd;
  char old[4096];
  ASSERT_TRUE(::getcwd(old, sizeof old));
  ASSERT_EQ(::chdir(cwd.Path().c_str()), 0);
  base::Err err = Clone(plainRunner(), bg, src.url, "sub/clone", nullptr, {});
  // The old folder is restored before the assertion that can end the test, or later tests would
  // run in a deleted folder.
  EXPECT_EQ(::chdir(old), 0);
  ASSERT_FALSE(err) << err.what();
  EXPECT_TRUE(PathExists(cwd.Join("sub/clone/a")));
  // Git runs in the destination's parent, "sub". Had the relative path been passed on unchanged,
  // the clone would have landed in sub/sub/clone.
  EXPECT_FALSE(PathExists(cwd.Join("sub/sub")));
}

TEST(GitCloneTest, Failures) {
  Source src;
  testing::TempDir root;
  std::string occupied = root.Join("occupied");
  ASSERT_FALSE(base::MkdirAll(occupied, 0755));
  ASSERT_FALSE(base::WriteFileAtomic(occupied + "/keep", "mine", 0644));
  ASSERT_FALSE(base::WriteFileAtomic(root.Join("file"), "x", 0644));

  struct Case {
    std::string name;
    std::string url, dest;
    std::string message;  // the exact text of an argument check; empty for git's failure
    bool commandError = false;
  };
  // The last case fails while the parent folders are being made, before git starts, so it gives
  // neither a fixed message nor a CommandError.
  const std::vector<Case> cases = {
      {"blank url", " \t", root.Join("x"), "clone requires a url and destination"},
      {"blank destination", src.url, "  ", "clone requires a url and destination"},
      {"no such source", "file://" + root.Join("missing"), root.Join("x"), "", true},
      {"destination not empty", src.url, occupied, "", true},
      {"parent is a file", src.url, root.Join("file/clone"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = Clone(plainRunner(), bg, c.url, c.dest, nullptr, {});
    ASSERT_TRUE(err);
    if (!c.message.empty()) {
      EXPECT_EQ(err.what(), c.message);
    }
    EXPECT_EQ(static_cast<bool>(base::As<CommandError>(err)), c.commandError) << err.what();
  }
  // Both cases aimed at this path leave nothing: the blank url returns before anything is made,
  // and git cleans up after the missing source.
  EXPECT_FALSE(PathExists(root.Join("x")));
  EXPECT_TRUE(PathExists(occupied + "/keep"));
}

// A clone from a remote that never answers: the fake transport program waits
// until the clone is cancelled.
TEST(GitCloneTest, CancelledCloneRemovesOnlyWhatItCreated) {
  testing::TempDir bin;
  // With exec, sleep takes the place of the shell instead of running as its child.
  std::string ssh = testing::FakeExecutable(bin.Path(), "ssh", "exec sleep 600");
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "empty folder there before" : "nothing there before");
    testing::TempDir parent;
    std::string dest = parent.Join("clone");
    // Git accepts an existing folder as long as it is empty, so both rounds get equally far before
    // the cancel.
    if (existed) {
      ASSERT_FALSE(base::MkdirAll(dest, 0755));
    }

    Runner r = plainRunner();
    // Git starts this program in place of ssh, so the host in the URL is never contacted.
    r.Env = {"GIT_SSH_COMMAND=" + ssh};
    auto [ctx, cancel] = base::WithCancel(bg);
    base::Err err;
    // The context is copied into the lambda. The thread writes err, which is read only after
    // join().
    std::thread clone([&, ctx = ctx] {
      err = Clone(r, ctx, "ssh://example.invalid/repo.git", dest, nullptr, {});
    });
    // Git makes the new repository before it contacts the remote.
    EXPECT_TRUE(testing::WaitUntil([&] { return PathExists(dest + "/.git"); }));
    // These two calls must be reached even if the wait fails, hence EXPECT above: leaving the
    // scope with a joinable thread would terminate the whole test program.
    cancel();
    clone.join();

    ASSERT_TRUE(err);
    EXPECT_TRUE(base::Is(err, base::Canceled)) << err.what();
    // Removed when Clone found nothing there before, kept when the folder was already present.
    EXPECT_EQ(PathExists(dest), existed);
    EXPECT_TRUE(PathExists(parent.Path()));
  }
}

TEST(GitCloneTest, RefusesOptionLikeValues) {
  Source src;
  testing::TempDir root;
  std::string victim = root.Join("victim");
  std::string dest = root.Join("clone");
  Runner r = plainRunner();
  // Set up before the lambdas below run; they hold r by reference and so use the counted runner.
  const testing::CommandCount runs = testing::CountCommands(r);

  // A branch, and a URL that git would read as an option.
  const auto refusals = testing::EachWith(
      {
          {"branch", [&](auto& v) { return Clone(r, bg, src.url, dest, nullptr, {.Branch = v}); }},
          {"url", [&](auto& v) { return Clone(r, bg, v, dest, nullptr, {}); }},
      },
      testing::OptionLikeValues(victim, {" -b"}));
  testing::ExpectRefusedBeforeGitRuns(refusals, runs, victim);
  EXPECT_FALSE(PathExists(dest));
}

// "<transport>::<address>" makes git run a helper program; "ext::" runs the
// command the URL spells out. Neither reaches git, and nothing is made.
TEST(GitCloneTest, RefusesHelperURLs) {
  testing::TempDir root;
  std::string victim = root.Join("victim");
  std::string dest = root.Join("sub/clone");
  int runs = 0;
  Runner r = plainRunner();
  r.Record = [&](const CommandRecord&) { ++runs; };
  for (const std::string& url :
       std::vector<std::string>{"ext::sh -c touch% " + victim, " fd::0", "evil::x"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(Clone(r, bg, url, dest, nullptr, {}));
  }
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(PathExists(victim));
  // Clone makes missing parent folders before it starts git, so the absence of "sub" shows that
  // the refusal came earlier still.
  EXPECT_FALSE(PathExists(root.Join("sub")));
}

}  // namespace
}  // namespace larkspire::git
