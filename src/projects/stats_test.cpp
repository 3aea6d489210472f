/*
 * Tests the status reading in two layers: the parser on literal strings, then statOf with a real
 * git on scratch repositories. Expected records come from the stat helper and are compared whole,
 * so an unexpected value in any field fails the case. The last test checks side effects instead:
 * that a reading leaves the index alone, starts no configured monitor and ignores repository
 * variables in the environment.
 */
#include "projects/stats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "projects/tree_fixture.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"

namespace larkspire::projects {
namespace {

const base::Context kStatCtx = base::Context::Background();

// Read stays zero, as the parser leaves it, so results of statOf must have theirs cleared before
// comparing.
RepoStat stat(bool upstream, int ahead, int behind, int dirty, bool detached = false) {
  RepoStat s;
  s.Upstream = upstream;
  s.Ahead = ahead;
  s.Behind = behind;
  s.Dirty = dirty;
  s.DetachedHead = detached;
  return s;
}

TEST(RepoStats, ParsePorcelainBranch) {
  struct Case {
    const char* output;
    RepoStat want;
  } cases[] = {
      {"## main...origin/main [ahead 2, behind 3]\n", stat(true, 2, 3, 0)},
      {"## main...origin/main [behind 4]\n", stat(true, 0, 4, 0)},
      {"## main...origin/main [ahead 1]\n M a\n", stat(true, 1, 0, 1)},
      {"## main...origin/main [gone]\n", stat(true, 0, 0, 0)},
      {"## main...origin/main\n", stat(true, 0, 0, 0)},
      {"## main...origin/main [ahead x, behind 2junk]\n", stat(true, 0, 0, 0)},
      {"## main\n", stat(false, 0, 0, 0)},
      {"## No commits yet on main\n?? new\n", stat(false, 0, 0, 1)},
      {"## HEAD (no branch)\n M a\n", stat(false, 0, 0, 1, true)},
      {"## HEAD\n", stat(false, 0, 0, 0, true)},
      {"## main\n M a\nMM b\n?? c\n\n  \n", stat(false, 0, 0, 3)},
      {"main...origin/main [ahead 2]\n M a\n", stat(false, 0, 0, 0)},
      {"##main\n M a\n", stat(false, 0, 0, 0)},
      {"", stat(false, 0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePorcelainBranch(c.output), c.want) << c.output;
}

// A clone of a local bare repository, two commits ahead of and three behind
// its upstream.
struct Upstreamed {
  Tree t;
  std::string clone;
  Upstreamed() {
    t.mkdir("origin.git");
    t.git("origin.git", {"init", "-q", "--bare", "-b", "main"});
    t.git("", {"clone", "-q", t.at("origin.git"), t.at("other")});
    // This commit has to be pushed before the second clone is made, so that both clones share a
    // starting point and the later commits count as divergence from it.
    t.git("other", {"commit", "-q", "--allow-empty", "-m", "base"});
    t.git("other", {"push", "-q", "origin", "main"});
    t.git("", {"clone", "-q", t.at("origin.git"), t.at("clone")});
    // Pushed after "clone" was made, these three become its behind count; the two commits made in
    // "clone" itself and never pushed become its ahead count.
    for (const char* m : {"o1", "o2", "o3"})
      t.git("other", {"commit", "-q", "--allow-empty", "-m", m});
    t.git("other", {"push", "-q", "origin", "main"});
    for (const char* m : {"c1", "c2"}) t.git("clone", {"commit", "-q", "--allow-empty", "-m", m});
    // Status compares with the local record of origin/main. Without this fetch that record would
    // still be at "base" and Behind would be 0.
    t.git("clone", {"fetch", "-q"});
    clone = t.at("clone");
  }
};

TEST(RepoStats, StatOfRealRepositories) {
  Upstreamed u;
  Tree& t = u.t;
  t.repo("dirty");
  t.write("dirty/a", "1");
  t.write("dirty/b", "1");
  t.git("dirty", {"add", "."});
  t.git("dirty", {"commit", "-q", "-m", "one"});
  // Two tracked files now differ from their commit and one new file is untracked, which gives the
  // expected Dirty of 3.
  t.write("dirty/a", "2");
  t.write("dirty/b", "2");
  t.write("dirty/new", "x");
  t.repo("detached");
  t.git("detached", {"commit", "-q", "--allow-empty", "-m", "one"});
  t.git("detached", {"checkout", "-q", "--detach"});
  // With no commit yet the header reads "No commits yet on main", which has no "..." and so
  // reports no upstream.
  t.repo("unborn");

  struct Case {
    std::string dir;
    RepoStat want;
  } cases[] = {
      {"clone", stat(true, 2, 3, 0)},
      {"dirty", stat(false, 0, 0, 3)},
      {"detached", stat(false, 0, 0, 0, true)},
      {"unborn", stat(false, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const base::Time before = base::Time::Now();
    ASSERT_OK_AND_ASSIGN(RepoStat got, statOf(kStatCtx, testing::GitPath(), t.at(c.dir)));
    EXPECT_GE(got.Read, before);
    // The time differs on each run, so it is checked against before and then zeroed to let the
    // whole records compare equal.
    got.Read = {};
    EXPECT_EQ(got, c.want);
  }
  // "git" from the search path when no executable is named.
  EXPECT_TRUE(statOf(kStatCtx, "", u.clone).has_value());
  // A folder without a repository makes git itself fail, and statOf passes that on as an error
  // instead of an empty record.
  EXPECT_FALSE(statOf(kStatCtx, testing::GitPath(), t.mkdir("plain")).has_value());
  // The path contains a slash, so the search path is not consulted and the failure comes from
  // starting the program.
  EXPECT_FALSE(statOf(kStatCtx, t.at("no-such-git"), u.clone).has_value());
  auto [done, cancel] = base::WithCancel(kStatCtx);
  cancel();
  EXPECT_FALSE(statOf(done, testing::GitPath(), u.clone).has_value());
}

TEST(RepoStats, ReadingTouchesNothingAndRunsNoMonitor) {
  Tree t;
  t.repo("repo");
  t.write("repo/tracked", "same");
  t.git("repo", {"add", "."});
  t.git("repo", {"commit", "-q", "-m", "one"});
  // A monitor command configured in the repository would write the marker.
  t.write("hook.sh", "#!/bin/sh\ntouch '" + t.at("ran") + "'\nprintf '\\0'\n");
  std::filesystem::permissions(t.at("hook.sh"), std::filesystem::perms::owner_all);
  // Set only after the add and commit above, so that those commands cannot run the hook and leave
  // the marker behind early.
  t.git("repo", {"config", "core.fsmonitor", t.at("hook.sh")});
  // Stale file times make a plain status refresh and rewrite the index.
  std::filesystem::last_write_time(
      t.at("repo/tracked"), std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  auto indexTime = [&] { return std::filesystem::last_write_time(t.at("repo/.git/index")); };
  // Taken after the last git command on "repo", so a later difference can only come from the
  // status calls below.
  const auto before = indexTime();
  // A decoy repository named by the inherited environment is not read.
  t.repo("decoy");
  t.write("decoy/untracked", "x");
  // These variables come after the fixture's own git commands, which are meant to work on the
  // folders they name.
  testing::ScopedEnv gitDir("GIT_DIR", t.at("decoy/.git").c_str());
  testing::ScopedEnv workTree("GIT_WORK_TREE", t.at("decoy").c_str());

  ASSERT_OK_AND_ASSIGN(RepoStat got, statOf(kStatCtx, testing::GitPath(), t.at("repo")));
  // The decoy holds one untracked file, so reading it by mistake would give 1 here.
  EXPECT_EQ(got.Dirty, 0);
  EXPECT_FALSE(std::filesystem::exists(t.at("ran")));
  EXPECT_EQ(indexTime(), before);
  EXPECT_FALSE(std::filesystem::exists(t.at("repo/.git/index.lock")));

  // The fixture shows both faults when git runs as a user's command would.
  auto plain = testing::RunGit(t.at("repo"), {"--git-dir=.git", "--work-tree=.", "status"});
  // GIT_DIR and GIT_WORK_TREE are still set at this point; the two command-line options take
  // precedence over them and keep this status on "repo".
  EXPECT_EQ(plain.ExitStatus, 0) << plain.Stderr;
  EXPECT_TRUE(std::filesystem::exists(t.at("ran")));
  // Shows that the stale file time really does provoke an index rewrite, without which the
  // equality check above would prove nothing.
  EXPECT_NE(indexTime(), before);
}

}  // namespace
}  // namespace larkspire::projects
